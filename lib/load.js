'use strict';
// Finds and loads the addon binary. Shared by the package entry and the install script.
const fs = require('node:fs');
const path = require('node:path');

const BINARY = 'quillbar_native.node';

// The prebuild folder name for this process, such as "linux-x64"; musl systems get their own.
function platformTag() {
  let tag = `${process.platform}-${process.arch}`;
  if (process.platform === 'linux' && isMusl()) tag += '-musl';
  return tag;
}

function isMusl() {
  try {
    return fs.readdirSync('/lib').some((name) => name.startsWith('ld-musl-'));
  } catch {
    return false;
  }
}

// The shipped binary for this platform.
function prebuildPath(packageRoot) {
  return path.join(packageRoot, 'prebuilds', platformTag(), BINARY);
}

// The binaries to try, in order: a build from source, which exists only where one was asked for
// (QUILLBAR_BUILD_FROM_SOURCE=1, no fitting prebuild, or a developer's `npm run build`) and so
// is never shadowed by an older prebuild, then the matching prebuild.
function candidates(packageRoot) {
  return [path.join(packageRoot, 'build', 'Release', BINARY), prebuildPath(packageRoot)];
}

// Loads the first candidate that exists and loads; otherwise throws one error naming them all.
function loadAddon(packageRoot) {
  const failures = [];
  for (const file of candidates(packageRoot)) {
    if (!fs.existsSync(file)) {
      failures.push(`${file} (not found)`);
      continue;
    }
    try {
      return require(file);
    } catch (error) {
      failures.push(`${file} (${error.message})`);
    }
  }
  const error = new Error(
    `quillbar-native: no usable native binary for ${platformTag()} (Node ${process.version}). ` +
      `Looked for: ${failures.join('; ')}. ` +
      'Build it from source with `QUILLBAR_BUILD_FROM_SOURCE=1 npm rebuild quillbar-native` ' +
      '(needs CMake and a C++20 compiler).',
  );
  error.code = 'QUILLBAR_NO_BINARY';
  throw error;
}

module.exports = { BINARY, candidates, loadAddon, platformTag, prebuildPath };
