'use strict';
// The call loop of the load tests: listings of several trees, many in flight at once, and
// diffs, each compared with the result of a single call made beforehand. Run on the main
// thread through `callLoop` and, loaded as a worker, on a worker thread.
const assert = require('node:assert/strict');
const { isMainThread, parentPort, workerData } = require('node:worker_threads');

// Runs `iterations` rounds; returns the number of calls and a description of each mismatch.
async function callLoop({ addonPath, roots, expectedLists, pairs, expectedDiffs, iterations, listingsPerRoot }) {
  const { diffSnapshots, listProjectFiles } = require(addonPath);
  const mismatches = [];
  let calls = 0;
  const check = (actual, expected, what) => {
    calls += 1;
    try {
      assert.deepStrictEqual(actual, expected);
    } catch (error) {
      if (mismatches.length < 5) mismatches.push(`${what}: ${error.message.slice(0, 500)}`);
    }
  };
  for (let round = 0; round < iterations; round++) {
    const pending = roots.flatMap((root, index) =>
      Array.from({ length: listingsPerRoot }, () => listProjectFiles(root).then(
        (list) => [index, list],
        (error) => [index, { rejected: error.code }],
      )));
    // The diffs run on this thread while the listings walk on the pool.
    pairs.forEach(([before, after, context], index) =>
      check(diffSnapshots(before, after, context), expectedDiffs[index], `diff ${index}`));
    for (const [index, list] of await Promise.all(pending)) check(list, expectedLists[index], `root ${index}`);
  }
  return { calls, mismatches };
}

if (!isMainThread && workerData?.callLoop) {
  callLoop(workerData).then((report) => parentPort.postMessage(report));
}

module.exports = { callLoop };
