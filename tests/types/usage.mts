// The ES module view of the declarations: the default export holds the same functions as the
// named exports, without relying on synthetic default imports (turned off in tsconfig.json).
import quillbar, { diffSnapshots, diffSnapshotsAsync } from 'quillbar-native';
import type { CallStatusName, ListingRootError, SnapshotDiff } from 'quillbar-native';

const viaDefault: SnapshotDiff = quillbar.diffSnapshots('a', 'b', 1);
const same: typeof diffSnapshots = quillbar.diffSnapshots;
const listing: Promise<string[]> = quillbar.listProjectFiles('.');
const later: Promise<SnapshotDiff> = quillbar.diffSnapshotsAsync('a', 'b', 1);
const sameAsync: typeof diffSnapshotsAsync = quillbar.diffSnapshotsAsync;

// @ts-expect-error the default export holds only the three functions
quillbar.diffLines('a', 'b');

const fanOut: CallStatusName = 'LinkFanOut';
const rootPath = (error: ListingRootError): string => error.path;

export { viaDefault, same, listing, later, sameAsync, fanOut, rootPath };
