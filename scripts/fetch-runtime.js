'use strict';
// Fetches a runtime that CI tests on (another Node version or platform, Bun, Deno) from the npm
// registry, as the exact package version pinned in runtimes.json, and unpacks it once into
// build/runtimes/<name>/. npm checks the tarball against the registry's integrity hash.
// Prints the unpacked folder; `node scripts/fetch-runtime.js node22`.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
const pins = require('./runtimes.json');

function fetchRuntime(name) {
  const spec = pins[name];
  if (!spec) throw new Error(`fetch-runtime: no runtime named ${name} (known: ${Object.keys(pins).join(', ')})`);
  const dest = path.join(root, 'build', 'runtimes', name);
  const stamp = path.join(dest, '.spec');
  if (fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8') === spec) return dest;
  fs.rmSync(dest, { recursive: true, force: true });
  fs.mkdirSync(dest, { recursive: true });
  const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
  const packed = spawnSync(npm, ['pack', spec, '--json', '--pack-destination', dest], { encoding: 'utf8' });
  if (packed.status !== 0) throw new Error(`fetch-runtime: npm pack ${spec} failed\n${packed.stderr}`);
  const tarball = path.join(dest, JSON.parse(packed.stdout)[0].filename);
  const untar = spawnSync('tar', ['-xzf', tarball, '-C', dest, '--strip-components=1'], { stdio: 'inherit' });
  if (untar.status !== 0) throw new Error(`fetch-runtime: could not unpack ${tarball}`);
  fs.rmSync(tarball);
  fs.writeFileSync(stamp, spec);
  return dest;
}

module.exports = { fetchRuntime };

if (require.main === module) {
  try {
    console.log(fetchRuntime(process.argv[2]));
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
