'use strict';
// A worker that starts work and tells its parent, which then terminates it: listings of a
// large tree that are still walking, or a long diff that is still running. If the work
// finishes first, the worker reports the moment it did.
const { parentPort, workerData } = require('node:worker_threads');
const { diffSnapshots, listProjectFiles } = require(workerData.addonPath);

const settled = () => parentPort.postMessage({ settledAt: performance.timeOrigin + performance.now() });

if (workerData.mode === 'diff') {
  parentPort.postMessage('pending');
  diffSnapshots(workerData.before, workerData.after);
  settled();
} else {
  const lists = Array.from({ length: workerData.inFlight }, () => listProjectFiles(workerData.root));
  parentPort.postMessage('pending');
  Promise.all(lists).then(settled);
}
