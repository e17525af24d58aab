// Types of the ES module entry: the named exports of the CommonJS entry, and the default export
// that holds both functions.
import * as quillbar from './index.js';

export * from './index.js';

declare const addon: {
  diffSnapshots: typeof quillbar.diffSnapshots;
  listProjectFiles: typeof quillbar.listProjectFiles;
};
export default addon;
