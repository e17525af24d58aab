'use strict';
// The diff worker thread: loads the addon the way the package entry does and answers each
// { id, oldSnapshot, newSnapshot, contextLines } with { id, result } or { id, error }. It holds
// no state between messages; the main thread sends it one call at a time.
const { parentPort, workerData } = require('node:worker_threads');
const { loadAddon } = require('./load');

const { diffSnapshots } = loadAddon(workerData.packageRoot);

parentPort.on('message', ({ id, oldSnapshot, newSnapshot, contextLines }) => {
  try {
    parentPort.postMessage({ id, result: diffSnapshots(oldSnapshot, newSnapshot, contextLines) });
  } catch (error) {
    // Cloning would drop `code`, and a thrown value need not be an Error at all.
    const failure = error instanceof Error ? error : new Error(String(error));
    parentPort.postMessage({ id, error: { message: failure.message, code: failure.code } });
  }
});
