'use strict';
// Loads the native addon built by `npm install` and re-exports its two functions.
const path = require('node:path');

const addon = require(path.join(__dirname, 'build', 'Release', 'quillbar_native.node'));

module.exports = {
  diffSnapshots: addon.diffSnapshots,
  listProjectFiles: addon.listProjectFiles,
};
