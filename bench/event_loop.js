'use strict';
// Event-loop probe: the tick rate of a 1 ms interval while listings are pending, against the
// same interval on an idle loop. A listing's window runs from its call to its settled Promise,
// so the completion that builds the array on the main thread counts; the rate up to the last
// tick before the completion is given too, and the completion is timed on its own.
const { gc, nowMs, median } = require('./measure');

// Ticks per second of a 1 ms interval over `durationMs` with nothing else running.
async function idleRate(durationMs) {
  const ticks = [];
  const timer = setInterval(() => ticks.push(nowMs()), 1);
  await new Promise((resolve) => setTimeout(resolve, durationMs));
  clearInterval(timer);
  return (ticks.length - 1) / ((ticks.at(-1) - ticks[0]) / 1000);
}

// Calls `list` back to back for at least `durationMs`; returns the tick rate from each call to
// its settled Promise (`rate`, counting the completion that runs on the main thread), the rate
// up to the last tick before it settled (`walkRate`, leaving the completion out) and the median
// time from that last tick to the settled Promise.
async function busyRate(list, durationMs) {
  const ticks = [];
  const timer = setInterval(() => ticks.push(nowMs()), 1);
  // One tick first, so that the interval is running before the first call.
  await new Promise((resolve) => setTimeout(resolve, 5));
  let tickCount = 0;
  let windowMs = 0;
  let walkWindowMs = 0;
  const tails = [];
  const end = nowMs() + durationMs;
  while (nowMs() < end) {
    const start = nowMs();
    const before = ticks.length;
    await list();
    const settled = nowMs();
    const during = ticks.slice(before).filter((at) => at < settled);
    if (during.length === 0) continue;
    tickCount += during.length;
    windowMs += settled - start;
    walkWindowMs += during.at(-1) - start;
    tails.push(settled - during.at(-1));
  }
  clearInterval(timer);
  return {
    rate: tickCount / (windowMs / 1000),
    walkRate: tickCount / (walkWindowMs / 1000),
    tailMs: median(tails),
  };
}

// The time that one call of `list` holds the main thread at its end (`gapMs`): the loop turns
// without pause (a chain of setImmediate) while the call runs, so the gap from the last turn to
// the settled Promise is the completion and the resolution of the Promise. A collection first
// keeps the last round's array off this round's clock.
async function completionGap(list) {
  gc();
  let last = nowMs();
  let spinning = true;
  const spin = () => {
    last = nowMs();
    if (spinning) setImmediate(spin);
  };
  setImmediate(spin);
  await list();
  const settled = nowMs();
  spinning = false;
  return { gapMs: settled - last };
}

// The median completion of `list` and of `floorList` (a floor that is handed over the same
// way), in alternating rounds. Either one meets a scavenge in some rounds and not in others (a
// bimodal sample), so this median needs more rounds than a walk's to settle.
async function completionMs(list, floorList, rounds) {
  const gaps = [];
  const floorGaps = [];
  for (let round = 0; round < rounds; round++) {
    gaps.push((await completionGap(list)).gapMs);
    if (floorList) floorGaps.push((await completionGap(floorList)).gapMs);
  }
  return { ms: median(gaps), floorMs: floorList ? median(floorGaps) : NaN };
}

module.exports = { idleRate, busyRate, completionMs };
