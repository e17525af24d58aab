'use strict';
// Trees that attack the walk's bounds: links that branch at every level, links to the top of
// the file system and to /proc/self, and listings under a tight descriptor limit, alone and
// many at once. Each runs in a child process with a time limit.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runChild, cleanReport } = require('./harness');

const linuxOnly = { skip: process.platform !== 'linux' && 'needs /proc and ulimit' };

test('links that branch at every level are refused early and small', { timeout: 60_000 }, async () => {
  // Without a bound: 2^40 - 42 paths. L40 is reached through links more than 1,024 times after
  // some 2,000 walks of the levels above it.
  const report = cleanReport(await runChild('hostile_links.js', { levels: 40 }, { timeout: 30_000 }));
  assert.equal(report.rejected, 'LinkFanOut', report.message);
  assert.match(report.message.replaceAll('\\', '/'), /^Listing stopped: `L1\/(a\/){28}b(\/a){10}` is reached through links more than 1,024 times$/);
  assert.ok(report.maxRssKiB < 100 * 1024, `peak ${report.maxRssKiB} KiB`);
});

test('ten levels of branching links are listed in full, every path once', { timeout: 60_000 }, async () => {
  const report = cleanReport(await runChild('hostile_links.js', { levels: 10 }, { timeout: 30_000 }));
  // Level k is walked 2^k - 1 times.
  assert.deepEqual([report.files, report.unique], [2036, 2036]);
});

test('links to / and /proc/self stay bounded', { ...linuxOnly, timeout: 120_000 }, async () => {
  const links = [{ name: 'top', target: '/' }, { name: 'self', target: '/proc/self' }];
  const report = cleanReport(await runChild('hostile_links.js', { levels: 2, links }, { timeout: 60_000 }));
  assert.ok(report.maxRssKiB < 1024 * 1024, `peak ${report.maxRssKiB} KiB`);
});

// Runs child/<script> under `ulimit -n limit` with extra environment.
const runUnderLimit = (limit, script, config, env = {}) =>
  runChild(script, config, { fileLimit: limit, env, timeout: 60_000 });

test('a deep tree lists in full under ulimit -n 32', { ...linuxOnly, timeout: 60_000 }, async () => {
  const tally = cleanReport(await runUnderLimit(32, 'descriptor_limit.js', { count: 1 }));
  assert.deepEqual(tally, { complete: 1 });
});

test('200 listings at once on 64 threads all list in full under the default limit', { ...linuxOnly, timeout: 60_000 }, async () => {
  const tally = cleanReport(await runUnderLimit(1024, 'descriptor_limit.js', { count: 200 }, { UV_THREADPOOL_SIZE: '64' }));
  assert.deepEqual(tally, { complete: 200 });
});

test('listings that run out of descriptors reject with EMFILE, none resolves short', { ...linuxOnly, timeout: 60_000 }, async () => {
  const tally = cleanReport(await runUnderLimit(40, 'descriptor_limit.js', { count: 200 }, { UV_THREADPOOL_SIZE: '64' }));
  for (const outcome of Object.keys(tally)) {
    assert.ok(outcome === 'complete' ||
      outcome === 'rejected EMFILE: Listing stopped: the process ran out of file descriptors (EMFILE)', outcome);
  }
});
