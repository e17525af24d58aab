// ES module entry: the same functions as the CommonJS entry, as static named exports.
import addon from './index.js';

export const diffSnapshots = addon.diffSnapshots;
export const listProjectFiles = addon.listProjectFiles;
export const diffSnapshotsAsync = addon.diffSnapshotsAsync;
export default addon;
