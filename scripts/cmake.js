'use strict';
// Runs CMake for the source build (the install script, `npm run build`, the prebuilds) and for
// the C++ tests, and holds what the scripts share: the checkout's root and the job count. A
// missing or too old CMake, or a missing build tool or C++ compiler, ends the run with one line
// that says what is needed, never with a spawn stack trace or CMake's pages of errors.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..');
const NEEDS = 'quillbar-native: building from source needs CMake >= 3.20 and a C++20 compiler';
const MIN_CMAKE = [3, 20];

class BuildError extends Error {}

// Build and test jobs at once: CMAKE_BUILD_PARALLEL_LEVEL when set (CI pins it), else the
// cores, at most 8. scripts/common.sh counts the same way for the shell scripts.
function jobs() {
  const pinned = Number.parseInt(process.env.CMAKE_BUILD_PARALLEL_LEVEL ?? '', 10);
  if (pinned > 0) return String(pinned);
  const cores = os.availableParallelism?.() ?? os.cpus().length;
  return String(Math.max(1, Math.min(cores, 8)));
}

// Checks that cmake runs and is new enough; throws BuildError with the one-line reason otherwise.
function checkCmake() {
  const probe = spawnSync('cmake', ['--version'], { encoding: 'utf8' });
  if (probe.error) {
    const why = probe.error.code === 'ENOENT' ? 'cmake was not found' : `cmake did not run (${probe.error.code})`;
    throw new BuildError(`${NEEDS}; ${why}`);
  }
  const match = /cmake version (\d+)\.(\d+)/.exec(probe.stdout);
  if (!match) throw new BuildError(`${NEEDS}; \`cmake --version\` printed no version`);
  const [major, minor] = [Number(match[1]), Number(match[2])];
  if (major < MIN_CMAKE[0] || (major === MIN_CMAKE[0] && minor < MIN_CMAKE[1])) {
    throw new BuildError(`${NEEDS}; found cmake ${major}.${minor}`);
  }
}

const hasNinja = () => spawnSync('ninja', ['--version'], { stdio: 'ignore' }).status === 0;

// Whether `command` names an executable file, as a path or found on PATH.
function onPath(command) {
  const executable = (file) => {
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return fs.statSync(file).isFile();
    } catch {
      return false;
    }
  };
  if (command.includes(path.sep)) return executable(command);
  const dirs = (process.env.PATH ?? '').split(path.delimiter);
  return dirs.some((dir) => dir && executable(path.join(dir, command)));
}

// Checks for what CMake looks for by itself (a build tool, a C++ compiler) before it runs, since
// CMake reports their absence in many lines. Visual Studio's generator brings both on Windows.
// Throws BuildError with the one-line reason.
function checkToolchain() {
  if (process.platform === 'win32') return;
  if (!hasNinja() && !onPath('make')) throw new BuildError(`${NEEDS}; no build tool was found (ninja or make)`);
  const compiler = process.env.CXX?.trim().split(/\s+/)[0];
  if (compiler && !onPath(compiler)) throw new BuildError(`${NEEDS}; the compiler in CXX (${compiler}) was not found`);
  if (!compiler && !['c++', 'g++', 'clang++'].some(onPath)) {
    throw new BuildError(`${NEEDS}; no C++ compiler was found (c++, g++ or clang++)`);
  }
}

function run(command, args, env = process.env, stdio = 'inherit') {
  const result = spawnSync(command, args, { cwd: root, stdio, env });
  if (result.error) throw new BuildError(`quillbar-native: ${command} did not run (${result.error.code})`);
  if (result.status !== 0) {
    throw new BuildError(`quillbar-native: \`${command} ${args.join(' ')}\` failed (exit ${result.status ?? result.signal})`);
  }
}

// A build folder configured with another generator cannot be reused; start it afresh.
function dropStaleCache(buildDir, generator) {
  const cache = path.join(buildDir, 'CMakeCache.txt');
  if (!fs.existsSync(cache)) return;
  const used = /^CMAKE_GENERATOR:INTERNAL=(.*)$/m.exec(fs.readFileSync(cache, 'utf8'))?.[1];
  const stale = generator ? used !== generator : used === 'Ninja';
  if (used && stale) fs.rmSync(buildDir, { recursive: true, force: true });
}

// Configures `buildDir` from `source` (the package by default; Ninja when it is installed) with
// the given -D definitions and builds it; `stdio` is where the tools' output goes.
function configureAndBuild(buildDir, definitions,
  { config, targets = [], env = process.env, source = root, stdio = 'inherit' } = {}) {
  checkCmake();
  checkToolchain();
  const generator = hasNinja() ? 'Ninja' : undefined;
  dropStaleCache(buildDir, generator);
  const defs = Object.entries(definitions).map(([key, value]) => `-D${key}=${value}`);
  run('cmake', ['-S', source, '-B', buildDir, ...(generator ? ['-G', generator] : []), ...defs], env, stdio);
  const targetArgs = targets.length ? ['--target', ...targets] : [];
  run('cmake', ['--build', buildDir, '--config', config, '--parallel', jobs(), ...targetArgs], env, stdio);
}

// The Release addon, built as the package loads it from source: build/Release/quillbar_native.node.
// Installed as a dependency, the build ignores CI: warnings are errors in this project's own CI,
// but a user's CI with another compiler must not fail an install over a new warning.
function buildRelease() {
  const asDependency = root.split(path.sep).includes('node_modules');
  const env = { ...process.env };
  if (asDependency) delete env.CI;
  const output = path.join(root, 'build', 'Release');
  configureAndBuild(path.join(root, 'build', 'native'), {
    CMAKE_BUILD_TYPE: 'Release',
    // Per-configuration, so that multi-configuration generators add no folder of their own.
    CMAKE_LIBRARY_OUTPUT_DIRECTORY_RELEASE: output,
    QUILLBAR_NAPI_INCLUDE: require('node-api-headers').include_dir,
  }, { config: 'Release', targets: ['quillbar_native'], env });
  return path.join(output, 'quillbar_native.node');
}

// Runs `main` and turns a BuildError into its one line and exit status 1.
function exitOnBuildError(main) {
  try {
    main();
  } catch (error) {
    if (!(error instanceof BuildError)) throw error;
    console.error(error.message);
    process.exit(1);
  }
}

module.exports = {
  BuildError, buildRelease, checkCmake, configureAndBuild, exitOnBuildError, jobs, onPath, run, root,
};

if (require.main === module) exitOnBuildError(() => console.log(`quillbar-native: built ${path.relative(root, buildRelease())}`));
