'use strict';
// Builds and loads the floor addon (bench/floor): built with CMake into build/bench-floor once
// per benchmark process, against the same Node-API headers as the module, so that it follows
// its sources. The tools' output stays out of the report; a failed build only drops the floor
// rows, and the reason shows in their place.
const path = require('node:path');
const { configureAndBuild } = require('../scripts/cmake');

const REPO_ROOT = path.join(__dirname, '..');
const SOURCE_DIR = path.join(__dirname, 'floor');
const BUILD_DIR = path.join(REPO_ROOT, 'build', 'bench-floor');
const BINARY = path.join(BUILD_DIR, 'bench_floor.node');

function build() {
  configureAndBuild(BUILD_DIR, {
    CMAKE_BUILD_TYPE: 'Release',
    NAPI_INCLUDE_DIR: require('node-api-headers').include_dir,
  }, { config: 'Release', source: SOURCE_DIR, stdio: ['ignore', 'ignore', 'ignore'] });
}

let loaded = null;

// Returns the floor addon ({ diffFloor, lcsLength, walkFloor, walkFloorAsync, walkCore });
// throws with the reason when it cannot be built or loaded. Builds at most once per process.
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
