'use strict';
// What a packed tarball of this package may hold: each file users need, the prebuilds of exactly
// the platforms it is packed with, and nothing else: no test-only source, no build output, no
// file that no rule below knows. A file that users need and that is missing here fails the pack
// too, so that a new shipped file is added below on purpose.
//   node scripts/check-package.js TARBALL   (with QUILLBAR_PACK_RELEASE=1: every platform)
const { spawnSync } = require('node:child_process');
const { BINARY, packedTags } = require('./prebuilds');

// Without these the package does not load, install or build from source, or its README's
// examples do not run.
const NEEDED = ['package.json', 'README.md', 'LICENSE', 'CHANGELOG.md', 'index.js', 'index.mjs', 'index.d.ts',
  'index.d.mts', 'lib/load.js', 'bin/quillbar.js', 'scripts/install.js', 'scripts/cmake.js', 'scripts/prebuild.js',
  'scripts/prebuilds.js', 'CMakeLists.txt', 'src/lib.cc', 'src/exports.map', 'examples/before.txt',
  'examples/after.txt'];

// Everything a user's copy may hold besides the prebuilds: the entry points and the loader, the
// command, the install and source-build scripts, and the sources with their build file.
const SHIPPABLE = [
  /^(package\.json|README\.md|LICENSE|CHANGELOG\.md|CMakeLists\.txt)$/,
  /^index\.(js|mjs|d\.ts|d\.mts)$/,
  /^(lib|bin)\/[\w-]+\.js$/,
  /^scripts\/(install|cmake|prebuild|prebuilds)\.js$/,
  /^src\/([a-z0-9_]+\/)*[a-z0-9_]+\.(cc|h)$/,
  /^src\/exports\.map$/,
  /^examples\/[\w-]+\.txt$/,
];

// Sources that only the test builds compile (CMakeLists.txt adds them to the fault-injection
// addon alone); a user's source build never reads them.
const TEST_ONLY = ['src/binding/fault_injection.cc'];

// The problems with a package of `paths` (relative to the package root) packed with the
// prebuilds of `tags`, one line each; empty when it holds exactly what it should.
function packageProblems(paths, tags) {
  const prebuilds = tags.map((tag) => `prebuilds/${tag}/${BINARY}`);
  const problems = [];
  for (const file of paths) {
    if (TEST_ONLY.includes(file)) problems.push(`${file} is a test-only source`);
    else if (file.startsWith('prebuilds/')) {
      if (!prebuilds.includes(file)) problems.push(`${file} is not a prebuild of ${tags.join(', ') || 'no platform'}`);
    } else if (!SHIPPABLE.some((pattern) => pattern.test(file))) problems.push(`${file} is not a file the package ships`);
  }
  for (const file of [...NEEDED, ...prebuilds]) if (!paths.includes(file)) problems.push(`${file} is missing`);
  return problems;
}

// The files in a tarball made by `npm pack`, relative to the package root.
function tarballFiles(tarball) {
  const listed = spawnSync('tar', ['-tzf', tarball], { encoding: 'utf8' });
  if (listed.status !== 0) throw new Error(`check-package: tar -tzf ${tarball} failed: ${listed.stderr ?? listed.error}`);
  return listed.stdout.split('\n').filter((entry) => entry && !entry.endsWith('/'))
    .map((entry) => entry.replace(/^package\//, ''));
}

module.exports = { packageProblems, tarballFiles };

if (require.main === module) {
  const tarball = process.argv[2];
  if (!tarball) {
    console.error('usage: node scripts/check-package.js TARBALL');
    process.exit(2);
  }
  const problems = packageProblems(tarballFiles(tarball), packedTags());
  for (const problem of problems) console.error(`check-package: ${problem}`);
  if (problems.length) process.exit(1);
  console.log(`check-package: ${tarball} holds what users need and nothing else`);
}
