'use strict';
// Leak check: hundreds of thousands of diffSnapshots calls and thousands of listProjectFiles
// calls in a child with forced collections between rounds; its resident memory must settle.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runChild, cleanReport } = require('./harness');

const MIB = 1024 * 1024;
// Rounds before the baseline: the allocator's arenas, the worker pool's threads and V8's
// code and heap reach their working size in the first rounds.
const WARM_UP_ROUNDS = 3;
const MEASURED_ROUNDS = 12;
// Growth allowed after warm-up. One round holds 20,000 tiny and ~350 larger diffs (about
// 23 MB of input text), 100 failing calls whose thrown value holds 256 KB, and 200 listings
// of a 1,000-file tree (about 110 KB of native paths each). Leaking one input text per call,
// the thrown values or one path list per listing would each add well over 200 MB over the
// measured rounds, and even 300 bytes per tiny call add 72 MB; allocator and heap noise
// stays in single megabytes.
const GROWTH_BOUND = 64 * MIB;

test('resident memory settles over rounds of calls with collections between them', { timeout: 200_000 }, async (t) => {
  const result = await runChild('leak_rounds.js', {
    rounds: WARM_UP_ROUNDS + MEASURED_ROUNDS,
    files: 1000,
    failuresPerRound: 100,
    listingsPerRound: 200,
    listingsInFlight: 20,
  }, { execArgv: ['--expose-gc'], timeout: 180_000 });
  const { rss, diffCalls, listCalls } = cleanReport(result);
  const baseline = rss[WARM_UP_ROUNDS - 1];
  const peak = Math.max(...rss.slice(WARM_UP_ROUNDS));
  t.diagnostic(`${diffCalls} diffSnapshots and ${listCalls} listProjectFiles calls; rss MiB per round: ` +
    rss.map((bytes) => (bytes / MIB).toFixed(1)).join(' '));
  assert.ok(peak - baseline < GROWTH_BOUND,
    `rss grew by ${((peak - baseline) / MIB).toFixed(1)} MiB after warm-up (bound ${GROWTH_BOUND / MIB} MiB)`);
});
