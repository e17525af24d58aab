'use strict';
// The package as users get it: its file list, the pack guard, the packed tarball installed into
// a fresh folder with an empty npm cache (with and without install scripts, and built from
// source), both module systems, the command and the type declarations.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { root, addonPath, nodeCommand, nodeEmulated, runNode } = require('./support');
const { binaryKind, packedTags, prebuildProblems, RELEASED, SHIPPED } = require('../../scripts/prebuilds');
const { packageProblems } = require('../../scripts/check-package');
const { onPath } = require('../../scripts/cmake');
const { platformTag } = require('../../lib/load');

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 120_000, ...options });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}\n${result.stdout}\n${result.stderr}`);
  return result.stdout;
}

const npmEnv = (env) => ({
  ...process.env, npm_config_audit: 'false', npm_config_fund: 'false', npm_config_update_notifier: 'false', ...env,
});
const npmCommand = process.platform === 'win32' ? 'npm.cmd' : 'npm';
const npm = (args, cwd, env = {}) => run(npmCommand, args, { cwd, env: npmEnv(env) });

// The smallest headers that say "ELF for this CPU", "PE image for x64" or "Mach-O for this CPU",
// for prebuilds of the platforms that this machine cannot load.
function stubBinary(tag) {
  const stub = Buffer.alloc(256);
  if (tag.startsWith('darwin')) {
    stub.writeUInt32LE(0xfeedfacf, 0);
    stub.writeUInt32LE({ 'darwin-x64': 0x01000007, 'darwin-arm64': 0x0100000c }[tag], 4);
  } else if (tag.startsWith('win32')) {
    stub.write('MZ', 0, 'latin1');
    stub.writeUInt32LE(0x80, 0x3c);
    stub.write('PE\0\0', 0x80, 'latin1');
    stub.writeUInt16LE(0x8664, 0x84);
  } else {
    stub.writeUInt32BE(0x7f454c46, 0);
    stub.writeUInt16LE({ 'linux-x64': 0x3e, 'linux-arm64': 0xb7 }[tag], 18);
  }
  return stub;
}

// Node runs npm.cmd only through a shell on Windows, and the runtimes that test this package
// under Wine and inside the Debian 11 system come without npm.
const npmMissing = !onPath('npm');
const npmSkip = (process.platform === 'win32' && 'npm is not run on Windows by these tests') ||
  (npmMissing && 'npm is not on PATH');

function packedFiles() {
  const [report] = JSON.parse(npm(['pack', '--dry-run', '--json', '--ignore-scripts'], root));
  return report.files.map((file) => file.path);
}

test('the package holds what users need and nothing else', { skip: npmSkip }, () => {
  // The prebuilds of a checkout are whatever was made there; the pack guard checks those.
  const files = packedFiles().filter((file) => !file.startsWith('prebuilds/'));
  assert.deepEqual(packageProblems(files, []), []);
});

test('the tarball check finds a stray, a missing file and a prebuild of another platform', { skip: npmSkip }, () => {
  const good = packedFiles().filter((file) => !file.startsWith('prebuilds/'))
    .concat(SHIPPED.map((tag) => `prebuilds/${tag}/quillbar_native.node`));
  assert.deepEqual(packageProblems(good, SHIPPED), []);
  const cases = [
    ['src/binding/fault_injection.cc', 'src/binding/fault_injection.cc is a test-only source'],
    ['build/Release/quillbar_native.node', 'build/Release/quillbar_native.node is not a file the package ships'],
    ['src/diff/myers.o', 'src/diff/myers.o is not a file the package ships'],
    ['tests/js/support.js', 'tests/js/support.js is not a file the package ships'],
    ['scripts/fuzz.sh', 'scripts/fuzz.sh is not a file the package ships'],
    ['quillbar-native-0.1.0.tgz', 'quillbar-native-0.1.0.tgz is not a file the package ships'],
    ['prebuilds/darwin-arm64/quillbar_native.node',
      'prebuilds/darwin-arm64/quillbar_native.node is not a prebuild of linux-x64, linux-arm64, win32-x64'],
    ['prebuilds/linux-x64/quillbar_native.pdb',
      'prebuilds/linux-x64/quillbar_native.pdb is not a prebuild of linux-x64, linux-arm64, win32-x64'],
  ];
  for (const [stray, problem] of cases) assert.deepEqual(packageProblems([...good, stray], SHIPPED), [problem], stray);
  assert.deepEqual(packageProblems(good.filter((file) => file !== 'CHANGELOG.md'), SHIPPED), ['CHANGELOG.md is missing']);
  assert.deepEqual(packageProblems(good, RELEASED),
    ['prebuilds/darwin-arm64/quillbar_native.node is missing', 'prebuilds/darwin-x64/quillbar_native.node is missing']);
});

// npm runs a script named "pre<name>" or "post<name>" around the script <name> by itself; a
// script that happened to be named so (once "prebuild") ran whenever "build" did. npm's own
// lifecycle scripts of its commands ("install", "prepack" of `npm pack`) are meant so.
test('no script is a hidden pre- or post-hook of another', () => {
  const { scripts } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  const hooks = Object.keys(scripts).filter((name) =>
    ['pre', 'post'].some((prefix) => name.startsWith(prefix) && name.slice(prefix.length) in scripts));
  assert.deepEqual(hooks, []);
});

test('the pack guard knows each shipped binary by its header', () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-kind-'));
  try {
    const at = (name, bytes) => {
      const file = path.join(work, name);
      fs.writeFileSync(file, bytes);
      return file;
    };
    for (const tag of RELEASED) assert.equal(binaryKind(at(tag, stubBinary(tag))), tag);
    assert.equal(binaryKind(at('built', fs.readFileSync(addonPath))),
      platformTag());
    assert.equal(binaryKind(at('text', 'not a binary\n')), 'not a native binary');
    assert.equal(binaryKind(at('empty', '')), 'not a native binary');
    // A 32-bit x86 Mach-O file: neither Mac the package is built for.
    assert.equal(binaryKind(at('i386', Buffer.from([0xcf, 0xfa, 0xed, 0xfe, 7, 0, 0, 0]))), 'a Mach-O file for CPU 7');

    assert.deepEqual(prebuildProblems(work), SHIPPED.map((tag) => `prebuilds/${tag}/quillbar_native.node is missing`));
    const place = (tag, kind) => {
      fs.mkdirSync(path.join(work, 'prebuilds', tag), { recursive: true });
      fs.writeFileSync(path.join(work, 'prebuilds', tag, 'quillbar_native.node'), stubBinary(kind));
    };
    // Each folder holds the next platform's binary: all of them are in the wrong place.
    SHIPPED.forEach((tag, index) => place(tag, SHIPPED[(index + 1) % SHIPPED.length]));
    assert.deepEqual(prebuildProblems(work).map((line) => line.split(' ')[0]), SHIPPED.map((tag) => `prebuilds/${tag}/quillbar_native.node`));
    for (const tag of SHIPPED) place(tag, tag);
    assert.deepEqual(prebuildProblems(work), []);

    // A Mac binary made elsewhere stays out of a package packed here, and the release pack
    // asks for both Macs.
    place('darwin-arm64', 'darwin-arm64');
    assert.deepEqual(prebuildProblems(work, packedTags({})),
      ['prebuilds/darwin-arm64 is not a platform this package is packed with (linux-x64, linux-arm64, win32-x64)']);
    assert.deepEqual(prebuildProblems(work, packedTags({ QUILLBAR_PACK_RELEASE: '1' })),
      ['prebuilds/darwin-x64/quillbar_native.node is missing']);
    place('darwin-x64', 'darwin-x64');
    assert.deepEqual(prebuildProblems(work, RELEASED), []);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('without CMake, a build tool or a compiler a source build fails with one line that says what it needs',
  { skip: (nodeEmulated && 'the emulator is found on PATH, which this test empties') ||
    (process.platform === 'win32' && 'Visual Studio brings the build tool and compiler') }, () => {
  const tools = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-nopath-'));
  const needs = 'quillbar-native: building from source needs CMake >= 3.20 and a C++20 compiler';
  const source = (script, env = {}) => spawnSync(...nodeCommand([path.join(root, script)]), {
    encoding: 'utf8',
    env: { ...process.env, CXX: '', PATH: tools, QUILLBAR_BUILD_FROM_SOURCE: '1', ...env },
  });
  try {
    for (const script of ['scripts/install.js', 'scripts/test-cpp.js', 'scripts/cmake.js']) {
      const result = source(script);
      assert.equal(result.status, 1, script);
      assert.equal(result.stderr, `${needs}; cmake was not found\n`, script);
    }
    // The tools are made available one by one, each a stand-in that only needs to start.
    const standIn = (name, output) =>
      fs.writeFileSync(path.join(tools, name), `#!/bin/sh\necho '${output}'\n`, { mode: 0o755 });
    standIn('cmake', 'cmake version 3.25.1');
    const cases = [
      [() => {}, {}, 'no build tool was found (ninja or make)'],
      [() => standIn('ninja', '1.11.1'), {}, 'no C++ compiler was found (c++, g++ or clang++)'],
      [() => {}, { CXX: 'clang++-99 -stdlib=libc++' }, 'the compiler in CXX (clang++-99) was not found'],
    ];
    for (const [addTool, env, why] of cases) {
      addTool();
      const result = source('scripts/cmake.js', env);
      assert.equal(result.status, 1, why);
      assert.equal(result.stderr, `${needs}; ${why}\n`);
    }
  } finally {
    fs.rmSync(tools, { recursive: true, force: true });
  }
});

// The cross-built platforms, with stand-ins for the cross scripts and the strip tools that record
// how they were called: each platform's binary lands in its folder, stripped by its own strip.
test('make-prebuild runs the cross-build of each other platform and strips with its own strip',
  { skip: platformTag() !== 'linux-x64' && 'the cross-builds run on linux-x64' }, () => {
    const stage = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-prebuild-'));
    try {
      for (const file of ['scripts/prebuild.js', 'scripts/prebuilds.js', 'scripts/cmake.js', 'lib/load.js']) {
        fs.mkdirSync(path.dirname(path.join(stage, file)), { recursive: true });
        fs.copyFileSync(path.join(root, file), path.join(stage, file));
      }
      const log = path.join(stage, 'calls.log');
      const crossTags = ['linux-arm64', 'win32-x64'];
      for (const tag of crossTags) fs.writeFileSync(path.join(stage, `${tag}.stub`), stubBinary(tag));
      fs.writeFileSync(path.join(stage, 'scripts', 'cross.sh'), `echo "cross.sh $1" >> "${log}"
mkdir -p "build/$1" && cp "${stage}/$1.stub" "build/$1/quillbar_native.node"\n`);
      const tools = path.join(stage, 'tools');
      fs.mkdirSync(tools);
      for (const strip of ['aarch64-linux-gnu-strip', 'x86_64-w64-mingw32-strip', 'strip']) {
        fs.writeFileSync(path.join(tools, strip), `#!/bin/sh\necho "${strip} $*" >> "${log}"\n`, { mode: 0o755 });
      }
      // The glibc check reads the dynamic symbols; the stand-ins have none.
      for (const objdump of ['aarch64-linux-gnu-objdump', 'objdump']) {
        fs.writeFileSync(path.join(tools, objdump), '#!/bin/sh\n', { mode: 0o755 });
      }
      const env = { ...process.env, PATH: `${tools}${path.delimiter}${process.env.PATH}` };
      run(...nodeCommand([path.join(stage, 'scripts', 'prebuild.js'), '--only', 'linux-arm64,win32-x64']), { cwd: stage, env });
      const target = (tag) => path.join(stage, 'prebuilds', tag, 'quillbar_native.node');
      assert.deepEqual(fs.readFileSync(log, 'utf8').trim().split('\n'), [
        'cross.sh linux-arm64', `aarch64-linux-gnu-strip --strip-unneeded ${target('linux-arm64')}`,
        'cross.sh win32-x64', `x86_64-w64-mingw32-strip --strip-unneeded ${target('win32-x64')}`,
      ]);
      for (const tag of crossTags) assert.equal(binaryKind(target(tag)), tag);

      fs.rmSync(path.join(stage, 'scripts', 'cross.sh'));
      const missing = spawnSync(...nodeCommand([path.join(stage, 'scripts', 'prebuild.js'), '--only', 'linux-arm64']),
        { cwd: stage, env, encoding: 'utf8' });
      assert.equal(missing.status, 1);
      assert.equal(missing.stderr, 'prebuild: linux-arm64 needs scripts/cross.sh, which is missing\n');
      const unknown = spawnSync(...nodeCommand([path.join(stage, 'scripts', 'prebuild.js'), '--only', 'freebsd-x64']),
        { cwd: stage, env, encoding: 'utf8' });
      assert.equal(unknown.status, 1);
      assert.equal(unknown.stderr,
        'prebuild: unknown platform freebsd-x64 (known: linux-x64, linux-arm64, win32-x64, darwin-arm64, darwin-x64)\n');
      const mac = spawnSync(...nodeCommand([path.join(stage, 'scripts', 'prebuild.js'), '--only', 'darwin-x64']),
        { cwd: stage, env, encoding: 'utf8' });
      assert.equal(mac.status, 1);
      assert.equal(mac.stderr, 'prebuild: darwin-x64 can only be built on darwin-x64\n');
    } finally {
      fs.rmSync(stage, { recursive: true, force: true });
    }
  });

test('the type declarations compile against a usage example', () => {
  run(...nodeCommand([path.join(root, 'node_modules', 'typescript', 'bin', 'tsc'), '-p', path.join(root, 'tests', 'types')]));
});

test('ES modules get static named exports and a default export', () => {
  const source = `import quillbar, { diffSnapshots, listProjectFiles } from ${JSON.stringify(pathToFileURL(path.join(root, 'index.mjs')).href)};
    console.log(JSON.stringify([diffSnapshots('a', 'b').added, typeof listProjectFiles,
      quillbar.diffSnapshots === diffSnapshots && quillbar.listProjectFiles === listProjectFiles]));`;
  const result = spawnSync(...nodeCommand(['--input-type=module', '-e', source]), { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), [1, 'function', true]);
});

test('the loader explains what it looked for when no binary fits', () => {
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-noload-'));
  try {
    const result = runNode(`require(${JSON.stringify(path.join(root, 'lib', 'load.js'))}).loadAddon(${JSON.stringify(empty)})`);
    assert.notEqual(result.status, 0);
    assert.match(result.stderr, /no usable native binary for \w+-\w+/);
    assert.match(result.stderr, /prebuilds.*not found/);
    assert.match(result.stderr, /QUILLBAR_BUILD_FROM_SOURCE=1 npm rebuild quillbar-native/);
  } finally {
    fs.rmSync(empty, { recursive: true, force: true });
  }
});

// npm and the install scripts it runs start the host's Node, which cannot load this Node's binary.
const installSkip = (nodeEmulated && 'npm installs run on the host Node, not the emulated one') || npmSkip;

test('the packed tarball installs into a fresh folder and loads, with and without install scripts', { skip: installSkip }, async (t) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-pack-'));
  // An empty npm cache of this test's own: the dependency comes from the registry as for any
  // user, never from what this machine happens to have cached.
  const cache = { npm_config_cache: path.join(work, 'npm-cache') };
  try {
    // Stage the packed files with a prebuild of the binary that npm install built, and stand-ins
    // for the platforms that this machine cannot build here (or take the real ones if present).
    const stage = path.join(work, 'stage');
    for (const file of packedFiles()) {
      fs.mkdirSync(path.dirname(path.join(stage, file)), { recursive: true });
      fs.copyFileSync(path.join(root, file), path.join(stage, file));
    }
    fs.rmSync(path.join(stage, 'prebuilds'), { recursive: true, force: true });
    await t.test('packing refuses a package without every prebuild, a dry run only reports', () => {
      const refused = spawnSync(npmCommand, ['pack', '--pack-destination', work], { cwd: stage, encoding: 'utf8', env: npmEnv() });
      assert.notEqual(refused.status, 0);
      assert.match(refused.stderr, /prebuilds\/linux-arm64\/quillbar_native\.node is missing/);
      assert.match(refused.stderr, /run `npm run make-prebuild` first/);
      assert.deepEqual(fs.readdirSync(work).filter((name) => name.endsWith('.tgz')), []);
      npm(['pack', '--dry-run', '--pack-destination', work], stage);
    });

    fs.mkdirSync(path.join(stage, 'prebuilds', platformTag()), { recursive: true });
    fs.copyFileSync(path.join(root, 'build', 'Release', 'quillbar_native.node'),
      path.join(stage, 'prebuilds', platformTag(), 'quillbar_native.node'));
    for (const tag of SHIPPED.filter((name) => name !== platformTag())) {
      fs.mkdirSync(path.join(stage, 'prebuilds', tag), { recursive: true });
      fs.writeFileSync(path.join(stage, 'prebuilds', tag, 'quillbar_native.node'), stubBinary(tag));
    }
    const [report] = JSON.parse(npm(['pack', '--json', '--pack-destination', work], stage));
    assert.deepEqual(report.files.map((file) => file.path).filter((file) => file.startsWith('prebuilds/')).sort(),
      SHIPPED.map((tag) => `prebuilds/${tag}/quillbar_native.node`).sort());
    const tarball = path.join(work, report.filename);

    const consumerAt = (name) => {
      const consumer = path.join(work, name);
      fs.mkdirSync(consumer);
      fs.writeFileSync(path.join(consumer, 'package.json'), '{"name":"consumer","version":"1.0.0","private":true}\n');
      return consumer;
    };
    for (const scripts of [false, true]) {
      await t.test(scripts ? 'with install scripts' : 'with --ignore-scripts', () => {
        const consumer = consumerAt(scripts ? 'with-scripts' : 'without-scripts');
        const flags = ['install', '--no-package-lock', tarball];
        if (!scripts) flags.push('--ignore-scripts');
        npm(flags, consumer, cache);
        // The package and its one dependency, which has none of its own.
        const arrived = fs.readdirSync(path.join(consumer, 'node_modules')).filter((name) => !name.startsWith('.')).sort();
        assert.deepEqual(arrived, ['node-api-headers', 'quillbar-native']);
        const check = `
          const { diffSnapshots, listProjectFiles } = require('quillbar-native');
          const loaded = Object.keys(require.cache).filter((file) => file.endsWith('.node'));
          listProjectFiles('.').then((files) => console.log(JSON.stringify([diffSnapshots('a', 'a\\nb').added, files.includes('package.json'), loaded])));`;
        assert.deepEqual(JSON.parse(run(...nodeCommand(['-e', check]), { cwd: consumer })),
          [1, true, [path.join(fs.realpathSync(consumer), 'node_modules', 'quillbar-native', 'prebuilds', platformTag(), 'quillbar_native.node')]]);
        const esm = `import quillbar, { diffSnapshots } from 'quillbar-native';
          console.log(diffSnapshots('x', 'y').removed, quillbar.diffSnapshots === diffSnapshots);`;
        assert.equal(run(...nodeCommand(['--input-type=module', '-e', esm]), { cwd: consumer }).trim(), '1 true');
        const bin = path.join(consumer, 'node_modules', '.bin', 'quillbar');
        assert.match(run(bin, ['ls', '.'], { cwd: consumer }), /^package\.json$/m);
        assert.equal(fs.existsSync(path.join(consumer, 'node_modules', 'quillbar-native', 'build')), false);
      });
    }

    await t.test('QUILLBAR_BUILD_FROM_SOURCE=1 builds with CMake even though a prebuild fits, warnings not fatal', () => {
      const consumer = consumerAt('from-source');
      // Even on a CI machine, a dependency's build does not make warnings errors.
      npm(['install', '--prefer-offline', '--no-package-lock', tarball], consumer,
        { ...cache, CI: 'true', QUILLBAR_BUILD_FROM_SOURCE: '1' });
      const installed = path.join(consumer, 'node_modules', 'quillbar-native');
      assert.ok(fs.existsSync(path.join(installed, 'build', 'Release', 'quillbar_native.node')));
      const buildFiles = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
        entry.isDirectory() ? buildFiles(path.join(dir, entry.name))
          : /^(build\.ninja|flags\.make)$/.test(entry.name) ? [path.join(dir, entry.name)] : []);
      const flagFiles = buildFiles(path.join(installed, 'build', 'native'));
      assert.ok(flagFiles.length > 0);
      for (const file of flagFiles) assert.doesNotMatch(fs.readFileSync(file, 'utf8'), /-Werror/, file);
      const check = `console.log(require('quillbar-native').diffSnapshots('a', 'b').added,
        Object.keys(require.cache).filter((file) => file.endsWith('.node')).join())`;
      assert.equal(run(...nodeCommand(['-e', check]), { cwd: consumer }).trim(),
        `1 ${path.join(fs.realpathSync(installed), 'build', 'Release', 'quillbar_native.node')}`);
    });
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
