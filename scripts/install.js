'use strict';
// The package's install step: nothing to do when a prebuilt binary for this platform loads;
// otherwise, or when a build from source is asked for, build the addon with CMake (offline).
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { prebuildPath } = require('../lib/load');
const { buildRelease, exitOnBuildError, root } = require('./cmake');

function wantsSourceBuild() {
  const flag = process.env.npm_config_build_from_source ?? process.env.QUILLBAR_BUILD_FROM_SOURCE;
  return flag !== undefined && flag !== '' && flag !== 'false' && flag !== '0';
}

// Whether `file` loads in a fresh process, so that a broken binary never passes for a good one.
function loads(file) {
  if (!fs.existsSync(file)) return false;
  const probe = spawnSync(process.execPath, ['-e', `require(${JSON.stringify(file)})`], { stdio: 'ignore' });
  return probe.status === 0;
}

const prebuild = prebuildPath(root);
if (!wantsSourceBuild() && loads(prebuild)) {
  console.log(`quillbar-native: using the prebuilt binary ${path.relative(root, prebuild)}`);
} else {
  exitOnBuildError(() => {
    const built = buildRelease();
    console.log(`quillbar-native: built ${path.relative(root, built)} from source`);
  });
}
