'use strict';
// Loads the addon under test: the package entry when it loads, else the binary that
// `npm run build` leaves in build/Release. QUILLBAR_ADDON names another binary to measure.
const path = require('node:path');

const REPO_ROOT = path.join(__dirname, '..');

// Returns { addon, source } where source says which file was loaded.
function loadAddon() {
  const explicit = process.env.QUILLBAR_ADDON;
  if (explicit) return { addon: require(path.resolve(explicit)), source: explicit };
  try {
    return { addon: require(REPO_ROOT), source: 'package entry (index.js)' };
  } catch {
    const built = path.join(REPO_ROOT, 'build', 'Release', 'quillbar_native.node');
    return { addon: require(built), source: path.relative(REPO_ROOT, built) };
  }
}

module.exports = { loadAddon };
