// Types of the ES module entry: the named exports of the CommonJS entry, and the default export
// that holds the three functions.
import * as quillbar from './index.js';

export * from './index.js';

declare const addon: {
  diffSnapshots: typeof quillbar.diffSnapshots;
  listProjectFiles: typeof quillbar.listProjectFiles;
  diffSnapshotsAsync: typeof quillbar.diffSnapshotsAsync;
};
export default addon;
