'use strict';
// Builds and runs the C++ tests with CMake and CTest, and builds the fault-injection addon
// that the JavaScript failure tests load. Used by `npm test`.
const path = require('node:path');
const { configureAndBuild, exitOnBuildError, jobs, root, run } = require('./cmake');

exitOnBuildError(() => {
  const buildDir = path.join(root, 'build', 'tests');
  configureAndBuild(buildDir, { QUILLBAR_TESTS: 'ON', CMAKE_BUILD_TYPE: 'RelWithDebInfo' }, { config: 'RelWithDebInfo' });
  run('ctest', ['--test-dir', buildDir, '--output-on-failure', '--parallel', jobs(), '-C', 'RelWithDebInfo']);
});
