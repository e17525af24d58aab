'use strict';
// Builds and loads the floor addon (bench/floor): configured with CMake once into
// build/bench-floor, against the same Node-API headers as the module, and rebuilt when its
// sources changed. A failed build only drops the floor rows: the reason shows in their place.
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const REPO_ROOT = path.join(__dirname, '..');
const SOURCE_DIR = path.join(__dirname, 'floor');
const BUILD_DIR = path.join(REPO_ROOT, 'build', 'bench-floor');
const BINARY = path.join(BUILD_DIR, 'bench_floor.node');

function run(command, args) {
  const result = spawnSync(command, args, { cwd: REPO_ROOT, encoding: 'utf8' });
  if (result.error) throw result.error;
  if (result.status !== 0) {
    const output = `${result.stdout}\n${result.stderr}`.trim().split('\n');
    throw new Error(`${command} ${args[0]} failed: ${output.slice(-3).join(' | ')}`);
  }
}

function hasNinja() {
  return !spawnSync('ninja', ['--version']).error;
}

function build() {
  if (!fs.existsSync(path.join(BUILD_DIR, 'CMakeCache.txt'))) {
    const include = require('node-api-headers').include_dir;
    const generator = hasNinja() ? ['-G', 'Ninja'] : [];
    run('cmake', [
      '-S', SOURCE_DIR, '-B', BUILD_DIR, ...generator,
      '-DCMAKE_BUILD_TYPE=Release', `-DNAPI_INCLUDE_DIR=${include}`,
    ]);
  }
  run('cmake', ['--build', BUILD_DIR, '--config', 'Release']);
}

let loaded = null;

// Returns the floor addon ({ diffFloor, walkFloor, walkCore }); throws with the reason when it
// cannot be built or loaded. Builds at most once per process.
function loadFloor() {
  if (loaded === null) {
    try {
      if (process.env.QUILLBAR_BENCH_NO_FLOOR_BUILD !== '1') build();
      loaded = { addon: require(BINARY) };
    } catch (error) {
      const reason = error.code === 'MODULE_NOT_FOUND' ? 'not built' : error.message;
      loaded = { error: new Error(`floor addon: ${reason}`) };
    }
  }
  if (loaded.error) throw loaded.error;
  return loaded.addon;
}

module.exports = { loadFloor };
