'use strict';
// `npm run make-prebuild`: builds a stripped Release binary into prebuilds/<platform>-<arch>/, the
// binary the package ships so that installs need no compiler. (Named so, not "prebuild", which
// npm would run before every `npm run build`.)
//   --out DIR    write prebuilds/ below DIR instead of the package root
//   --no-build   take the existing build/Release binary instead of building it again
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { BINARY, platformTag } = require('../lib/load');

const root = path.join(__dirname, '..');
const args = process.argv.slice(2);
const outIndex = args.indexOf('--out');
const outRoot = outIndex >= 0 ? path.resolve(args[outIndex + 1]) : root;

function run(command, commandArgs) {
  const result = spawnSync(command, commandArgs, { cwd: root, stdio: 'inherit' });
  if (result.error) throw result.error;
  if (result.status !== 0) process.exit(result.status ?? 1);
}

if (!args.includes('--no-build')) {
  run(process.execPath, [require.resolve('cmake-js/bin/cmake-js'), 'compile', '--config', 'Release']);
}
const built = path.join(root, 'build', 'Release', BINARY);
const target = path.join(outRoot, 'prebuilds', platformTag(), BINARY);
fs.mkdirSync(path.dirname(target), { recursive: true });
fs.copyFileSync(built, target);
// Symbols the loader never needs; the exported module entry points stay.
const stripArgs = process.platform === 'darwin' ? ['-x', target] : ['--strip-unneeded', target];
if (process.platform !== 'win32') run('strip', stripArgs);
console.log(`prebuild: ${path.relative(process.cwd(), target) || target}`);
