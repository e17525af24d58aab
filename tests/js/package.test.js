'use strict';
// The package as users get it: its file list, the packed tarball installed offline with and
// without install scripts, both module systems and the type declarations.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { root, nodeCommand, nodeEmulated, runNode } = require('./support');

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 120_000, ...options });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}\n${result.stdout}\n${result.stderr}`);
  return result.stdout;
}

const npm = (args, cwd) => run(process.platform === 'win32' ? 'npm.cmd' : 'npm', args, {
  cwd,
  env: { ...process.env, npm_config_audit: 'false', npm_config_fund: 'false', npm_config_update_notifier: 'false' },
});

// Node runs npm.cmd only through a shell on Windows, and the Windows runtime that tests this
// package under Wine comes without npm.
const npmSkip = process.platform === 'win32' && 'npm is not run on Windows by these tests';

function packedFiles() {
  const [report] = JSON.parse(npm(['pack', '--dry-run', '--json', '--ignore-scripts'], root));
  return report.files.map((file) => file.path);
}

test('the package holds what users need and nothing else', { skip: npmSkip }, () => {
  const files = packedFiles();
  for (const needed of ['index.js', 'index.mjs', 'index.d.ts', 'lib/load.js', 'bin/quillbar.js', 'scripts/install.js',
    'CMakeLists.txt', 'src/lib.cc', 'src/exports.map', 'README.md', 'LICENSE', 'package.json', 'examples/before.txt']) {
    assert.ok(files.includes(needed), needed);
  }
  const unwanted = files.filter((file) => /^(tests|bench|fuzz|build|node_modules|\.ci)\//.test(file));
  assert.deepEqual(unwanted, []);
});

// npm runs a script named "pre<name>" or "post<name>" around the script <name> by itself; a
// script that happened to be named so (once "prebuild") ran whenever "build" did.
test('no script is a hidden pre- or post-hook of another', () => {
  const { scripts } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  const hooks = Object.keys(scripts).filter((name) =>
    ['pre', 'post'].some((prefix) => name.startsWith(prefix) && name.slice(prefix.length) in scripts));
  assert.deepEqual(hooks, []);
});

test('the type declarations compile against a usage example', () => {
  run(...nodeCommand([path.join(root, 'node_modules', 'typescript', 'bin', 'tsc'), '-p', path.join(root, 'tests', 'types')]));
});

test('ES modules get static named exports', () => {
  const source = `import { diffSnapshots, listProjectFiles } from ${JSON.stringify(pathToFileURL(path.join(root, 'index.mjs')).href)};
    console.log(JSON.stringify([diffSnapshots('a', 'b').added, typeof listProjectFiles]));`;
  const result = spawnSync(...nodeCommand(['--input-type=module', '-e', source]), { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), [1, 'function']);
});

test('the loader explains what it looked for when no binary fits', () => {
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-noload-'));
  try {
    const result = runNode(`require(${JSON.stringify(path.join(root, 'lib', 'load.js'))}).loadAddon(${JSON.stringify(empty)})`);
    assert.notEqual(result.status, 0);
    assert.match(result.stderr, /no usable native binary for \w+-\w+/);
    assert.match(result.stderr, /prebuilds.*not found/);
    assert.match(result.stderr, /--build-from-source/);
  } finally {
    fs.rmSync(empty, { recursive: true, force: true });
  }
});

// npm and the install scripts it runs start the host's Node, which cannot load this Node's binary.
const installSkip = (nodeEmulated && 'npm installs run on the host Node, not the emulated one') || npmSkip;

test('the packed tarball installs offline and loads, with and without install scripts', { skip: installSkip }, async (t) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-pack-'));
  try {
    // Stage the packed files with a prebuild of the binary that npm install built.
    const stage = path.join(work, 'stage');
    for (const file of packedFiles()) {
      fs.mkdirSync(path.dirname(path.join(stage, file)), { recursive: true });
      fs.copyFileSync(path.join(root, file), path.join(stage, file));
    }
    fs.mkdirSync(path.join(stage, 'build', 'Release'), { recursive: true });
    fs.copyFileSync(path.join(root, 'build', 'Release', 'quillbar_native.node'),
      path.join(stage, 'build', 'Release', 'quillbar_native.node'));
    run(...nodeCommand([path.join(stage, 'scripts', 'prebuild.js'), '--no-build']), { cwd: stage });
    fs.rmSync(path.join(stage, 'build'), { recursive: true });
    const [report] = JSON.parse(npm(['pack', '--json', '--ignore-scripts', '--pack-destination', work], stage));
    assert.ok(report.files.some((file) => /^prebuilds\/[\w-]+\/quillbar_native\.node$/.test(file.path)));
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
        const flags = ['install', '--offline', '--no-package-lock', tarball];
        if (!scripts) flags.push('--ignore-scripts');
        npm(flags, consumer);
        const check = `
          const { diffSnapshots, listProjectFiles } = require('quillbar-native');
          listProjectFiles('.').then((files) => console.log(JSON.stringify([diffSnapshots('a', 'a\\nb').added, files.includes('package.json')])));`;
        assert.deepEqual(JSON.parse(run(...nodeCommand(['-e', check]), { cwd: consumer })), [1, true]);
        const esm = `import { diffSnapshots } from 'quillbar-native'; console.log(diffSnapshots('x', 'y').removed);`;
        assert.equal(run(...nodeCommand(['--input-type=module', '-e', esm]), { cwd: consumer }).trim(), '1');
        const bin = path.join(consumer, 'node_modules', '.bin', 'quillbar');
        assert.match(run(bin, ['ls', '.'], { cwd: consumer }), /^package\.json$/m);
        assert.equal(fs.existsSync(path.join(consumer, 'node_modules', 'quillbar-native', 'build')), false);
      });
    }

    await t.test('--build-from-source builds even though a prebuild fits', () => {
      const consumer = consumerAt('from-source');
      npm(['install', '--offline', '--no-package-lock', '--build-from-source', tarball], consumer);
      const installed = path.join(consumer, 'node_modules', 'quillbar-native');
      assert.ok(fs.existsSync(path.join(installed, 'build', 'Release', 'quillbar_native.node')));
      const check = `console.log(require('quillbar-native').diffSnapshots('a', 'b').added)`;
      assert.equal(run(...nodeCommand(['-e', check]), { cwd: consumer }).trim(), '1');
    });
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
