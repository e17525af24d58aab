'use strict';
// `npm run make-prebuild`: the stripped Release binaries the package ships in
// prebuilds/<platform>-<arch>/, so that installs on these platforms need no compiler. The Linux
// ones are always built with the zig toolchain for glibc 2.28 (scripts/cross.sh; zig is
// $QUILLBAR_ZIG when set), on any host, since a build with the host's compiler would need the
// host's glibc; another host platform is built natively, and the others are cross-built. (Named
// so, not "prebuild", which npm would run before every `npm run build`.)
//   --only TAG[,TAG]  build only these platforms (linux-x64, linux-arm64, win32-x64; darwin-arm64
//                     and darwin-x64 only on a Mac of that CPU, as the release workflow does)
//   --out DIR         write prebuilds/ below DIR instead of the package root
//   --no-build        take the binaries already built instead of building them again
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { BINARY, platformTag } = require('../lib/load');
const { buildRelease, BuildError, exitOnBuildError, root, run } = require('./cmake');
const { SHIPPED, RELEASED } = require('./prebuilds');

// The platforms that scripts/cross.sh builds from another host (into build/<tag>/), with the
// strip and objdump that fit their binaries.
const CROSS_SCRIPT = 'scripts/cross.sh';
const CROSS = {
  'linux-x64': { strip: 'strip', objdump: 'objdump' },
  'linux-arm64': { strip: 'aarch64-linux-gnu-strip', objdump: 'aarch64-linux-gnu-objdump' },
  'win32-x64': { strip: 'x86_64-w64-mingw32-strip' },
};

// The newest glibc symbol version a Linux prebuild may need: Node's own floor (Debian 10 and 11,
// Ubuntu 20.04, RHEL 8). The README states it; a binary that needs more fails the build.
const GLIBC_FLOOR = '2.28';

// Whether version `a` (such as "2.2.5") is newer than `b`, comparing the numbers part by part.
const newer = (a, b) => a.localeCompare(b, 'en', { numeric: true }) > 0;

// Fails when the dynamic symbols of `file` ask for a glibc newer than GLIBC_FLOOR.
function checkGlibcFloor(objdump, file) {
  const listed = spawnSync(objdump, ['-T', file], { encoding: 'utf8' });
  if (listed.status !== 0) throw new BuildError(`prebuild: ${objdump} -T ${file} failed: ${listed.stderr ?? listed.error}`);
  const versions = [...listed.stdout.matchAll(/GLIBC_(\d+(?:\.\d+)+)/g)].map((match) => match[1]);
  const beyond = versions.filter((version) => newer(version, GLIBC_FLOOR));
  if (beyond.length) {
    throw new BuildError(`prebuild: ${file} needs glibc ${[...new Set(beyond)].join(', ')}, newer than ${GLIBC_FLOOR}`);
  }
}

function option(name) {
  const args = process.argv.slice(2);
  const index = args.indexOf(name);
  return index >= 0 ? args[index + 1] : undefined;
}

function main() {
  const args = process.argv.slice(2);
  const outRoot = path.resolve(option('--out') ?? root);
  const only = option('--only')?.split(',') ?? SHIPPED;
  const unknown = only.filter((tag) => !RELEASED.includes(tag));
  if (unknown.length) throw new BuildError(`prebuild: unknown platform ${unknown.join(', ')} (known: ${RELEASED.join(', ')})`);

  for (const tag of only) {
    const native = tag === platformTag();
    const how = CROSS[tag];
    // A Mac prebuild ships only from a Mac, where it can be loaded and tested.
    if (tag.startsWith('darwin-') && !native) throw new BuildError(`prebuild: ${tag} can only be built on ${tag}`);
    const crossBuilt = tag.startsWith('linux-') || !native;
    let built = path.join(root, crossBuilt ? `build/${tag}` : 'build/Release', BINARY);
    if (!args.includes('--no-build')) {
      if (!crossBuilt) built = buildRelease();
      else if (fs.existsSync(path.join(root, CROSS_SCRIPT))) run('bash', [CROSS_SCRIPT, tag]);
      else throw new BuildError(`prebuild: ${tag} needs ${CROSS_SCRIPT}, which is missing`);
    }
    if (!fs.existsSync(built)) throw new BuildError(`prebuild: ${path.relative(root, built)} was not built`);
    const target = path.join(outRoot, 'prebuilds', tag, BINARY);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.copyFileSync(built, target);
    // Symbols the loader never needs; the exported module entry points stay. A native build
    // uses the host's strip; MSVC output has nothing to strip.
    const strip = native ? (process.platform === 'win32' ? null : 'strip') : how.strip;
    if (strip) run(strip, process.platform === 'darwin' ? ['-x', target] : ['--strip-unneeded', target]);
    if (tag.startsWith('linux-')) checkGlibcFloor(native ? 'objdump' : how.objdump, target);
    console.log(`prebuild: ${path.relative(process.cwd(), target) || target}`);
  }
}

exitOnBuildError(main);
