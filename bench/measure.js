'use strict';
// Interleaved timing: every contender of a case runs once per round, in a rotating order, so
// that drift of the machine (clock, caches, other load) touches all of them alike. A garbage
// collection before each sample keeps one contender's garbage off the next one's clock.
const v8 = require('node:v8');
const vm = require('node:vm');

// The collector, from --expose-gc when given, else switched on at run time.
function exposeGc() {
  if (typeof globalThis.gc === 'function') return globalThis.gc;
  v8.setFlagsFromString('--expose-gc');
  return vm.runInNewContext('gc');
}
const gc = exposeGc();

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Runs `call` once, returning { ms, result }; `call` may return a Promise.
async function timeOnce(call) {
  gc();
  const start = nowMs();
  const result = await call();
  return { ms: nowMs() - start, result };
}

// Time of one call when `repeat` calls run back to back (one sample).
async function timeBatch(call, repeat) {
  gc();
  const start = nowMs();
  for (let i = 0; i < repeat; i++) await call();
  return (nowMs() - start) / repeat;
}

// Measures entries { name, call, firstMs, startsProcesses } over `rounds` rounds and returns a
// Map from name to { medianMs, samples }. A call faster than `minSampleMs` is repeated within
// one sample; a contender whose first call took longer than `budgetMs` keeps that first call as
// its only sample, and one whose calls add up past the budget gets fewer rounds. Entries that
// start processes are timed in rounds of their own after the others: the call after a process
// start pays several milliseconds of page faults on large buffers, and the rotation would put
// the same contender after them in every round.
async function measureInterleaved(entries, options) {
  const inProcess = entries.filter((entry) => !entry.startsProcesses);
  const spawning = entries.filter((entry) => entry.startsProcesses);
  const medians = await measureRounds(inProcess, options);
  for (const [name, summary] of await measureRounds(spawning, options)) medians.set(name, summary);
  return medians;
}

async function measureRounds(entries, { rounds, budgetMs, minSampleMs }) {
  const plans = entries.map((entry) => {
    const first = Math.max(entry.firstMs, 1e-3);
    // At most 1,000 calls per sample: plenty for the fastest calls here (about 0.1 ms), and it
    // bounds the garbage that one sample leaves for the next collection.
    const repeat = Math.max(1, Math.min(1000, Math.ceil(minSampleMs / first)));
    const affordable = Math.floor(budgetMs / (first * repeat));
    const samplesWanted = first > budgetMs ? 0 : Math.max(1, Math.min(rounds, affordable));
    return { entry, repeat, samplesWanted, samples: samplesWanted === 0 ? [entry.firstMs] : [] };
  });
  for (let round = 0; round < rounds; round++) {
    for (let k = 0; k < plans.length; k++) {
      const plan = plans[(k + round) % plans.length];
      if (plan.samplesWanted === 0 || plan.samples.length >= plan.samplesWanted) continue;
      plan.samples.push(await timeBatch(plan.entry.call, plan.repeat));
    }
  }
  // `values` holds the samples in round order, for ratios of contenders taken round by round.
  const summary = (plan) => ({
    medianMs: median(plan.samples),
    samples: plan.samples.length,
    values: plan.samples,
  });
  return new Map(plans.map((plan) => [plan.entry.name, summary(plan)]));
}

module.exports = { gc, nowMs, median, timeOnce, measureInterleaved };
