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
  // Not Node-API statuses: what a listing ran out of, as Node's own fs errors name it, and
  // links that reach one directory too often for a listing to be made.
  | 'EMFILE'
  | 'ENFILE'
  | 'ENOMEM'
  | 'LinkFanOut';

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

/**
 * The rejection of {@link listProjectFiles} for a root that the system refuses to list, shaped
 * like the error of `fs.promises.readdir`: for example `code` `'ENOENT'`, `errno` -2 on Linux,
 * `syscall` `'scandir'` and the message `ENOENT: no such file or directory, scandir 'src'`.
 */
export interface ListingRootError extends Error {
  /** The system's name of the error: `'ENOENT'`, `'ENOTDIR'`, `'EACCES'`, `'ELOOP'`, ... */
  code: string;
  /** The number Node's fs errors carry for `code` on this platform. */
  errno: number;
  syscall: 'scandir';
  /** The root exactly as it was passed. */
  path: string;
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
 * times their number of differences: two mostly different texts of about 200,000 lines each
 * (363,527 changed lines) take about 2 s. Size and similarity are known before the call, so
 * run big diffs of unlike texts with {@link diffSnapshotsAsync}, which keeps them off the
 * calling thread.
 *
 * @param oldSnapshot The older text.
 * @param newSnapshot The newer text.
 * @param contextLines Unchanged lines shown around each change; `undefined` or `null` mean 3.
 *   Converted as Node-API converts numbers to unsigned 32-bit integers: the fraction is
 *   dropped and the value wraps modulo 2^32 (`-1` is 4294967295, `1e20` is 1661992960), and
 *   `NaN` and `±Infinity` are 0.
 * @throws {QuillbarError} `StringExpected` when a snapshot is not a string, `NumberExpected`
 *   when `contextLines` is not a number. The message describes a wrong value by at most 256
 *   bytes of its text (its JSON for an object), ending in `…` when cut; a Proxy, a typed array
 *   of more than 256 elements, an object of more than 256 keys or a BigInt of more than 13
 *   64-bit words is described by kind and size, such as `Buffer(67108864)`.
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
 * by the platform's separator (`path.sep`: `/` on POSIX, `\\` on Windows), sorted as JavaScript
 * sorts strings. Every entry that is not a directory counts as a file. Directories named
 * `node_modules`, directories whose names start with a dot, and anything below 64 levels are
 * not entered.
 *
 * Links to directories are followed and listed under each link, with two rules that keep trees
 * of links finite:
 * - a directory is not entered while it is already being walked (a link to an ancestor);
 * - a link to a directory that holds `root` (such as `..` or `/`) is not entered, since the
 *   project lies inside it.
 * Every directory reached without a cycle is listed in full. When links would enter one
 * directory more than 1,024 times (ordinary projects reach a shared folder once per package),
 * the Promise rejects with `LinkFanOut` instead.
 *
 * A relative `root` is taken relative to the current directory at the time of the call.
 * Directories below the root that cannot be read, vanished entries and dangling links are left
 * out silently. A walk holds at most a few file descriptors at any depth.
 *
 * @param root The directory to list.
 * @throws {QuillbarError} `StringExpected`, at once, when `root` is not a string.
 * @returns A Promise of the whole, exact listing. It rejects with:
 *   - a {@link ListingRootError} when the root cannot be listed (missing, not a directory, no
 *     access, a link loop; `''` gives `ENOENT`); a root that opens but holds nothing resolves
 *     `[]`;
 *   - a `TypeError` with `code` `'ERR_INVALID_ARG_VALUE'` when `root` holds a NUL character;
 *   - a {@link QuillbarError} whose `code` is `EMFILE` (the process's descriptor limit),
 *     `ENFILE` (the system's open-file table) or `ENOMEM` (kernel memory) when the listing ran
 *     out of that resource even after brief retries, for example
 *     `Listing stopped: the process ran out of file descriptors (EMFILE)`;
 *   - a {@link QuillbarError} with `code` `LinkFanOut` naming a relative path of the directory,
 *     for example ``Listing stopped: `L10/a` is reached through links more than 1,024 times``.
 */
export function listProjectFiles(root: string): Promise<string[]>;
