'use strict';
// Event-loop probe: the tick rate of a 1 ms interval while listings are pending, against the
// same interval on an idle loop. A listing's window runs from its call to the last tick before
// its Promise settles, so the completion that builds the array on the main thread (after the
// last tick) is left out and reported on its own.
const { nowMs } = require('./measure');

// Ticks per second of a 1 ms interval over `durationMs` with nothing else running.
async function idleRate(durationMs) {
  const ticks = [];
  const timer = setInterval(() => ticks.push(nowMs()), 1);
  await new Promise((resolve) => setTimeout(resolve, durationMs));
  clearInterval(timer);
  return (ticks.length - 1) / ((ticks.at(-1) - ticks[0]) / 1000);
}

// Calls `list` back to back for at least `durationMs`; returns the tick rate during the calls
// and the median time from the last tick to the settled Promise.
async function busyRate(list, durationMs) {
  const ticks = [];
  const timer = setInterval(() => ticks.push(nowMs()), 1);
  // One tick first, so that the interval is running before the first call.
  await new Promise((resolve) => setTimeout(resolve, 5));
  let tickCount = 0;
  let windowMs = 0;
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
    windowMs += during.at(-1) - start;
    tails.push(settled - during.at(-1));
  }
  clearInterval(timer);
  tails.sort((a, b) => a - b);
  return { rate: tickCount / (windowMs / 1000), tailMs: tails[tails.length >> 1] ?? NaN };
}

module.exports = { idleRate, busyRate };
