'use strict';
// Termination child: workers are terminated, again and again, while their listings of a large
// tree are pending or their diff runs; afterwards this thread still lists and diffs correctly,
// and the process then ends by itself. Prints one JSON line with what happened.
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const config = JSON.parse(process.argv[2]);
const { diffSnapshots, listProjectFiles } = require(config.addonPath);

// Random lines over four values (high bits of a linear congruential generator): many common
// lines in no common order, so the diff takes a while.
function randomLines(count, seed) {
  let state = seed;
  const out = [];
  for (let i = 0; i < count; i++) {
    state = (state * 1103515245 + 12345) % 2147483648;
    out.push(`line ${(state >>> 16) % 4}`);
  }
  return out.join('\n');
}

// Delays before terminate(): at once, after one turn of the loop, and a few milliseconds.
const DELAYS = [null, 0, 1, 3, 7, 15];

// Starts a worker, terminates it after `delay` once its work has begun, and tells whether the
// termination was asked for before the work finished (the worker stamps the moment it did).
async function terminateOne(workerData, delay) {
  const worker = new Worker(path.join(__dirname, 'pending_worker.js'), { workerData });
  let settledAt = Infinity;
  const exited = new Promise((resolve) => worker.once('exit', resolve));
  worker.on('error', (error) => { throw error; });
  await new Promise((resolve) => worker.once('message', resolve));
  worker.on('message', (message) => { settledAt = message.settledAt; });
  if (delay !== null) await new Promise((resolve) => setTimeout(resolve, delay));
  const terminatedAt = performance.timeOrigin + performance.now();
  await worker.terminate();
  await exited;
  return terminatedAt < settledAt;
}

async function main() {
  const expected = await listProjectFiles(config.root);
  const before = randomLines(config.diffLines, 1);
  const after = randomLines(config.diffLines, 2);
  const expectedDiff = diffSnapshots(before, after);
  // Per mode: workers terminated, and how many of them were terminated before their work finished.
  const counts = { list: { terminated: 0, pending: 0 }, diff: { terminated: 0, pending: 0 } };
  for (let round = 0; round < config.rounds; round++) {
    const mode = round % 4 === 3 ? 'diff' : 'list';
    const workerData = { addonPath: config.addonPath, mode, root: config.root, inFlight: config.inFlight, before, after };
    const pending = await terminateOne(workerData, DELAYS[round % DELAYS.length]);
    counts[mode].terminated += 1;
    if (pending) counts[mode].pending += 1;
  }
  const again = await listProjectFiles(config.root);
  const sameList = JSON.stringify(again) === JSON.stringify(expected);
  const sameDiff = JSON.stringify(diffSnapshots(before, after)) === JSON.stringify(expectedDiff);
  process.stdout.write(`${JSON.stringify({ counts, files: expected.length, sameList, sameDiff })}\n`);
}

main().catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exitCode = 1;
});
