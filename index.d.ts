/**
 * Names of the Node-API statuses, as they appear in the `code` of the errors this module
 * throws or rejects with.
 */
export type CallStatusName =
  | 'Ok'
  | 'InvalidArg'
  | 'ObjectExpected'
  | 'StringExpected'
  | 'NameExpected'
  | 'FunctionExpected'
  | 'NumberExpected'
  | 'BooleanExpected'
  | 'ArrayExpected'
  | 'GenericFailure'
  | 'PendingException'
  | 'Cancelled'
  | 'EscapeCalledTwice'
  | 'HandleScopeMismatch'
  | 'CallbackScopeMismatch'
  | 'QueueFull'
  | 'Closing'
  | 'BigintExpected'
  | 'DateExpected'
  | 'ArrayBufferExpected'
  | 'DetachableArraybufferExpected'
  | 'WouldDeadlock'
  | 'NoExternalBuffersAllowed'
  | 'Unknown'
  // Not Node-API statuses: what a listing ran out of, as Node's own fs errors name it.
  | 'EMFILE'
  | 'ENFILE'
  | 'ENOMEM';

/**
 * The error thrown for wrong arguments (`StringExpected`, `NumberExpected`) or when the host's
 * Node-API fails. When JavaScript code that the module ran while describing an argument throws
 * (such as `JSON.stringify` of a cyclic object, or a throwing `toJSON`), a thrown `Error` is
 * passed on unchanged instead; another object or a Symbol becomes a `GenericFailure` carrying its
 * string form, and another primitive fails with `InvalidArg` "Create Error reference failed"
 * (Node-API 8 references hold no other primitives).
 */
export interface QuillbarError extends Error {
  code: CallStatusName;
}

/** The result of {@link diffSnapshots}. */
export interface SnapshotDiff {
  /**
   * The changed lines (`- ` removed, `+ ` added) with unchanged context lines (`  `), a line
   * `…` for each hidden stretch, and the closing line `{added} added, {removed} removed`.
   * Empty when the texts are identical.
   */
  text: string;
  /** Number of added lines of a minimal line diff. */
  added: number;
  /** Number of removed lines of a minimal line diff. */
  removed: number;
  /** Whether the two texts differ at all. */
  changed: boolean;
}

/**
 * Compares two texts line by line (lines end at line feeds; a carriage return stays part of
 * its line) and renders the changes with `contextLines` lines of context around each.
 *
 * The call is synchronous and cannot be interrupted, and its time grows with the texts' size
 * times their number of differences: two mostly different texts of 200,000 lines take minutes.
 * Size and similarity are known before the call, so run big diffs of unlike texts with
 * {@link diffSnapshotsAsync}, which keeps them off the calling thread.
 *
 * @param oldSnapshot The older text.
 * @param newSnapshot The newer text.
 * @param contextLines Unchanged lines shown around each change; `undefined` or `null` mean 3.
 *   Converted as Node-API converts numbers to unsigned 32-bit integers.
 * @throws {QuillbarError} `StringExpected` when a snapshot is not a string, `NumberExpected`
 *   when `contextLines` is not a number. The message describes a wrong value by at most 256
 *   bytes of its text (its JSON for an object), ending in `…` when cut.
 */
export function diffSnapshots(
  oldSnapshot: string,
  newSnapshot: string,
  contextLines?: number | null,
): SnapshotDiff;

/**
 * The part of an `AbortSignal` that {@link diffSnapshotsAsync} uses; Node's and the DOM's
 * `AbortSignal` both fit.
 */
export interface AbortSignalLike {
  readonly aborted: boolean;
  readonly reason?: unknown;
  addEventListener(type: 'abort', listener: () => void, options?: { once?: boolean }): void;
  removeEventListener(type: 'abort', listener: () => void): void;
}

/** Options of {@link diffSnapshotsAsync}. */
export interface DiffAsyncOptions {
  /** Rejects the Promise with an `AbortError` when aborted; see {@link diffSnapshotsAsync}. */
  signal?: AbortSignalLike;
}

/**
 * The error that {@link diffSnapshotsAsync} rejects with when its signal aborts, like Node's own:
 * `name` `AbortError`, `code` `ABORT_ERR`, `cause` the signal's `reason`.
 */
export interface DiffAbortError extends Error {
  name: 'AbortError';
  code: 'ABORT_ERR';
  cause: unknown;
}

/**
 * {@link diffSnapshots} off the calling thread: the same result, in a Promise. The package runs
 * the diff on one worker thread of its own, started at the first call that needs it and reused;
 * calls wait for it one after another. While no call is in flight the worker does not keep the
 * process alive. Equal texts, and texts of at most 4,096 UTF-16 units together, are diffed on
 * the calling thread (well under a millisecond), since the hand-off to the worker would cost more.
 *
 * Aborting the signal rejects the Promise at once with an `AbortError`. A call that is still
 * waiting is dropped. A call that is running cannot be interrupted, since the native diff cannot
 * be stopped: the worker finishes it in the background and is then discarded (later calls get a
 * new worker), and a process exit, even `process.exit()`, still waits for that diff to end.
 *
 * @param oldSnapshot The older text.
 * @param newSnapshot The newer text.
 * @param contextLines As for {@link diffSnapshots}.
 * @param options `signal`: an `AbortSignal`.
 * @throws {QuillbarError} At once, before any Promise exists, the very error that
 *   {@link diffSnapshots} throws for the same arguments; a `TypeError` with `code`
 *   `ERR_INVALID_ARG_TYPE` when `options` is not an object or `signal` not an `AbortSignal`.
 * @returns A Promise of the {@link SnapshotDiff}. It rejects with a {@link DiffAbortError} on an
 *   abort (also when the signal was aborted before the call, then without doing any work), and
 *   with an `Error` whose `code` is `WorkerFailed` when the worker thread ended or threw before
 *   it answered (its `cause` is what it threw); the next call starts a new worker.
 */
export function diffSnapshotsAsync(
  oldSnapshot: string,
  newSnapshot: string,
  contextLines?: number | null,
  options?: DiffAsyncOptions,
): Promise<SnapshotDiff>;

/**
 * Lists every file below `root` on the host's worker pool, as paths relative to `root` joined
 * by a backslash, sorted as JavaScript sorts strings. Directories named `node_modules`,
 * directories whose names start with a dot, and anything below 64 levels are not entered.
 *
 * Links to directories are followed, with three limits that keep trees of links finite:
 * - a directory is not entered while it is already being walked (a link to an ancestor);
 * - a link to a directory that holds `root` (such as `..` or `/`) is not entered, since the
 *   project lies inside it;
 * - one directory (by device and inode) is entered at most 8 times through links, or below a
 *   directory entered through a link, in one listing, besides once where it lies; further
 *   arrivals are left out, the first 8 in the listing's sorted order being kept.
 * A directory reached through a few links is thus listed under each of them, while links that
 * branch at every level cost at most 9 walks of each directory instead of doubling per level.
 *
 * Unreadable, vanished and dangling entries are left out silently. A walk holds at most a few
 * file descriptors at any depth; when the process or system runs out of descriptors or kernel
 * memory even after brief retries, the Promise rejects instead of resolving with a list that
 * lacks entries.
 *
 * @param root The directory to list.
 * @throws {QuillbarError} `StringExpected`, at once, when `root` is not a string.
 * @returns A Promise that rejects with a {@link QuillbarError} whose `code` is `EMFILE` (the
 *   process's descriptor limit), `ENFILE` (the system's open-file table) or `ENOMEM` (kernel
 *   memory) when the listing ran out of that resource, for example
 *   `Listing stopped: the process ran out of file descriptors (EMFILE)`.
 */
export function listProjectFiles(root: string): Promise<string[]>;
