// Compiled with tsc by the test suite: the declarations must accept this usage and reject the
// lines marked with @ts-expect-error.
import { diffSnapshots, diffSnapshotsAsync, listProjectFiles } from 'quillbar-native';
import type { AbortSignalLike, CallStatusName, DiffAbortError, ListingRootError, QuillbarError, SnapshotDiff } from 'quillbar-native';

const result: SnapshotDiff = diffSnapshots('a\nb', 'a\nc');
const lines: string[] = result.text.split('\n');
const counts: number = result.added + result.removed + lines.length;
const changed: boolean = result.changed;
diffSnapshots('a', 'b', 0);
diffSnapshots('a', 'b', null);
diffSnapshots('a', 'b', undefined);

// @ts-expect-error the context is a number
diffSnapshots('a', 'b', '3');
// @ts-expect-error both snapshots are required
diffSnapshots('a');

async function list(): Promise<number> {
  const files: string[] = await listProjectFiles('.');
  return files.length;
}

async function diffOff(signal: AbortSignalLike): Promise<number> {
  const later: SnapshotDiff = await diffSnapshotsAsync('a', 'b', 0, { signal });
  await diffSnapshotsAsync('a', 'b');
  await diffSnapshotsAsync('a', 'b', null, {});
  // @ts-expect-error the options hold a signal, not a timeout
  await diffSnapshotsAsync('a', 'b', 0, { timeout: 5 });
  // @ts-expect-error the result is a Promise
  const notYet: SnapshotDiff = diffSnapshotsAsync('a', 'b');
  return later.added + notYet.added;
}

function abortCause(error: DiffAbortError): unknown {
  return error.code === 'ABORT_ERR' ? error.cause : undefined;
}

function codeOf(error: unknown): CallStatusName | undefined {
  const failure = error as QuillbarError;
  // @ts-expect-error codes are the status names only
  const wrong: CallStatusName = 'NotAStatus';
  return failure.code === 'StringExpected' || failure.code === 'NumberExpected' ? failure.code : wrong;
}

function rootFailure(error: unknown): string | undefined {
  const failure = error as ListingRootError;
  const fanOut: CallStatusName = 'LinkFanOut';
  return failure.syscall === 'scandir' ? `${failure.code} ${failure.errno} ${failure.path}` : fanOut;
}

export { counts, changed, list, codeOf, diffOff, abortCause, rootFailure };
