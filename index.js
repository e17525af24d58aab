'use strict';
// Loads the native addon: the one built from source where the install script built one, else the
// prebuilt binary for this platform.
const { loadAddon } = require('./lib/load');
const { diffSnapshotsAsync } = require('./lib/diff_async');

const addon = loadAddon(__dirname);

module.exports = {
  diffSnapshots: addon.diffSnapshots,
  listProjectFiles: addon.listProjectFiles,
  diffSnapshotsAsync,
};
