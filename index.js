'use strict';
// Loads the native addon: the prebuilt binary for this platform if the package ships one,
// else the one built from source by the install script.
const { loadAddon } = require('./lib/load');

const addon = loadAddon(__dirname);

module.exports = {
  diffSnapshots: addon.diffSnapshots,
  listProjectFiles: addon.listProjectFiles,
};
