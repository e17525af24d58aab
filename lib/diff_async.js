'use strict';
// diffSnapshotsAsync: diffSnapshots on one worker thread that is started on first use and kept
// for later calls. The main thread holds the queue and gives the worker one call at a time, so a
// call that is aborted while it waits costs nothing, and only the call that is running can take
// the worker with it. The worker is unreferenced whenever no call is in flight, so an idle worker
// never keeps the process alive.
const path = require('node:path');
const { loadAddon } = require('./load');

const packageRoot = path.join(__dirname, '..');
const { diffSnapshots } = loadAddon(packageRoot);

// Texts whose lengths add up to at most this many UTF-16 units are diffed on the calling thread:
// their slowest diff (every line different, one character each: a table of 1,024 by 1,024 lines)
// takes about 0.2 ms, near the 0.1 ms that the bare round trip to the worker takes, while a
// typical text of that size takes a few microseconds.
const INLINE_LENGTH = 4096;

// Node's own AbortError: what its functions reject with when their signal aborts.
class AbortError extends Error {
  constructor(reason) {
    super('The operation was aborted', { cause: reason });
    this.name = 'AbortError';
    this.code = 'ABORT_ERR';
  }
}

const state = {
  workerFile: path.join(__dirname, 'diff_worker.js'),
  worker: null, // the current worker, or null until the next call starts one
  running: null, // the call the current worker is diffing
  queue: [], // calls waiting for the worker, oldest first
  nextId: 0,
};

// Throws exactly what diffSnapshots throws for these arguments, if anything: the addon's own
// checks and descriptions run, on texts it can refuse without reading (a string that was already
// accepted is replaced by '', which the checks of the later arguments do not look at).
function checkDiffArgs(oldSnapshot, newSnapshot, contextLines) {
  if (typeof oldSnapshot !== 'string') diffSnapshots(oldSnapshot, newSnapshot, contextLines);
  if (typeof newSnapshot !== 'string') diffSnapshots('', newSnapshot, contextLines);
  if (contextLines !== undefined && contextLines !== null && typeof contextLines !== 'number') {
    diffSnapshots('', '', contextLines);
  }
}

function invalidArgType(message) {
  const error = new TypeError(message);
  error.code = 'ERR_INVALID_ARG_TYPE';
  return error;
}

// The signal of the options argument, or undefined; throws a TypeError for anything else.
function signalOf(options) {
  if (options === undefined || options === null) return undefined;
  if (typeof options !== 'object') throw invalidArgType('The "options" argument must be an object');
  const { signal } = options;
  if (signal === undefined) return undefined;
  const isSignal = signal !== null && typeof signal === 'object' && typeof signal.aborted === 'boolean' &&
    typeof signal.addEventListener === 'function' && typeof signal.removeEventListener === 'function';
  if (!isSignal) throw invalidArgType('The "options.signal" property must be an AbortSignal');
  return signal;
}

// Diffs two texts as diffSnapshots does, off the calling thread; see index.d.ts.
function diffSnapshotsAsync(oldSnapshot, newSnapshot, contextLines, options) {
  checkDiffArgs(oldSnapshot, newSnapshot, contextLines);
  const signal = signalOf(options);
  if (signal?.aborted) return Promise.reject(new AbortError(signal.reason));
  // Equal texts have the empty diff, as diffSnapshots answers them from the same comparison:
  // sending them to the worker would copy both for nothing.
  if (oldSnapshot === newSnapshot) return Promise.resolve({ text: '', added: 0, removed: 0, changed: false });
  if (oldSnapshot.length + newSnapshot.length <= INLINE_LENGTH) {
    return Promise.resolve(diffSnapshots(oldSnapshot, newSnapshot, contextLines));
  }
  return new Promise((resolve, reject) => {
    const call = { id: state.nextId++, oldSnapshot, newSnapshot, contextLines, signal, resolve, reject };
    call.onAbort = () => abortCall(call);
    signal?.addEventListener('abort', call.onAbort, { once: true });
    state.queue.push(call);
    dispatch();
  });
}

// Settles a call once, and forgets its signal and texts.
function settle(call, settleWith, value) {
  call.signal?.removeEventListener('abort', call.onAbort);
  call.oldSnapshot = call.newSnapshot = undefined;
  settleWith(value);
}

function abortCall(call) {
  if (call === state.running) {
    // The native call cannot be stopped: the discarded worker finishes it in the background and
    // then ends; the next call gets a new worker.
    discardWorker();
  } else {
    state.queue.splice(state.queue.indexOf(call), 1);
  }
  settle(call, call.reject, new AbortError(call.signal.reason));
  dispatch();
}

// Hands the oldest waiting call to the worker, starting one if needed, when the worker is free.
function dispatch() {
  if (state.running || state.queue.length === 0) {
    if (!state.running) state.worker?.unref();
    return;
  }
  const worker = state.worker || startWorker();
  const call = state.queue.shift();
  state.running = call;
  worker.ref();
  worker.postMessage({
    id: call.id,
    oldSnapshot: call.oldSnapshot,
    newSnapshot: call.newSnapshot,
    contextLines: call.contextLines,
  });
}

function startWorker() {
  const { Worker } = require('node:worker_threads');
  const worker = new Worker(state.workerFile, { workerData: { packageRoot } });
  worker.on('message', (message) => {
    const call = state.running;
    if (worker !== state.worker || !call || message.id !== call.id) return;
    state.running = null;
    if (message.error) {
      settle(call, call.reject, Object.assign(new Error(message.error.message), { code: message.error.code }));
    } else {
      settle(call, call.resolve, message.result);
    }
    dispatch();
  });
  worker.on('error', (error) => workerFailed(worker, error));
  worker.on('exit', (exitCode) => workerFailed(worker, undefined, exitCode));
  state.worker = worker;
  return worker;
}

// The worker threw or ended by itself: the call it was running fails, and the next call starts
// a new worker.
function workerFailed(worker, error, exitCode) {
  if (worker !== state.worker) return;
  const call = state.running;
  state.worker = null;
  state.running = null;
  if (call) {
    const reason = error ? `threw: ${error.message}` : `exited with code ${exitCode}`;
    const failure = new Error(`The diff worker thread ${reason}`, error ? { cause: error } : undefined);
    failure.code = 'WorkerFailed';
    settle(call, call.reject, failure);
  }
  dispatch();
}

function discardWorker() {
  const worker = state.worker;
  state.worker = null;
  state.running = null;
  worker.unref();
  worker.terminate().catch(() => {});
}

// For the package's own tests only; not reachable through the package's exports.
const testHooks = {
  get worker() {
    return state.worker;
  },
  set workerFile(file) {
    state.workerFile = file;
  },
  get workerFile() {
    return state.workerFile;
  },
  INLINE_LENGTH,
};

module.exports = { AbortError, diffSnapshotsAsync, testHooks };
