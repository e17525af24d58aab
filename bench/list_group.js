'use strict';
// The listing and event-loop groups. Every lister's first result must equal the readdirSync
// walker's sorted list (the addon's as returned, so its order is checked too) before its time
// is quoted; the loop probe then shows how much of the main thread each async lister leaves.
const { LIST_CONTENDERS } = require('./list_contenders');
const { timeOnce, measureInterleaved, median } = require('./measure');
const { idleRate, busyRate, completionMs } = require('./event_loop');
const { loadFloor } = require('./floor_addon');
const { printTable, formatMs, formatRatio } = require('./report');

// The addon's call-to-settled time at most this many times the floor's (the C walker with
// identities and the array), on both trees.
const WALK_FLOOR_TARGET = 1.05;
// Share of the idle loop's tick rate that must remain while the addon's walk runs (its
// completion, which must build the array on the main thread, left out).
const LOOP_SHARE_TARGET = 0.9;
// The completion's time at most this many times the floor addon's building the same array.
const COMPLETION_FLOOR_TARGET = 1.05;
// The listers whose effect on the loop is shown: the addon (the target) and two async peers.
const LOOP_LISTERS = ['addon', 'fdirAsync', 'readdirRecursive'];

const LIST_COLUMNS = [
  { header: 'tree' },
  { header: 'contender' },
  { header: 'median', right: true },
  { header: 'n', right: true },
  { header: 'time/addon', right: true },
  { header: 'files', right: true },
  { header: 'check' },
  { header: 'target' },
  { header: 'measured', right: true },
  { header: 'result' },
];

const LOOP_COLUMNS = [
  { header: 'while' },
  { header: 'ticks/s', right: true },
  { header: 'of idle', right: true },
  { header: 'last tick to settle', right: true },
  { header: 'target' },
  { header: 'measured', right: true },
  { header: 'result' },
];

function sameList(got, expected) {
  if (!Array.isArray(got) || got.length !== expected.length) return false;
  for (let i = 0; i < got.length; i++) if (got[i] !== expected[i]) return false;
  return true;
}

const firstLine = (error) => String(error?.message ?? error).split('\n')[0].slice(0, 60);

// Each contender's first listing, checked against the readdirSync walker's sorted list.
async function checkListers(root) {
  const reference = LIST_CONTENDERS.find((c) => c.name === 'walkSync').list(root);
  const checked = [];
  for (const contender of LIST_CONTENDERS) {
    const row = { contender, status: 'ok', firstMs: 0, files: 0 };
    try {
      // Loading may build the floor addon first, which is no part of a listing's time.
      contender.load?.();
      const { ms, result } = await timeOnce(() => contender.list(root));
      row.firstMs = ms;
      row.files = result.length;
      if (!sameList(result, reference)) {
        row.status = sameList([...result].sort(), reference) ? 'order differs' : 'disagrees';
      }
    } catch (error) {
      row.status = `failed: ${firstLine(error)}`;
    }
    checked.push(row);
  }
  return { checked, files: reference.length };
}

// The addon's time over a floor's: the median of the ratios of the two calls of each round,
// which run in the same few seconds, where both have a sample in every round; a spell of a
// slower machine then touches both sides of a ratio, where it may touch only one median.
function addonOverFloor(addon, floor) {
  if (!addon || !floor) return NaN;
  if (addon.values.length !== floor.values.length) return addon.medianMs / floor.medianMs;
  return median(addon.values.map((ms, round) => ms / floor.values[round]));
}

// The target cells of a floor's row: the addon's time over the floor's, `overFloor`.
function targetCells(ctx, tree, name, overFloor) {
  const measured = Number.isFinite(overFloor);
  const cell = measured ? formatRatio(overFloor) : '';
  if (['walkCore', 'walkFloorIdentified', 'walkFloor', 'walkFloorArray'].includes(name)) {
    return measured ? ['addon/this (no target)', cell, ''] : [];
  }
  // The target is set against the floor handed over as the module must hand its work over.
  if (name !== 'walkFloorAsync') return [];
  // A target whose ratio could not be measured is missed, not passed over.
  const ok = measured && overFloor <= WALK_FLOOR_TARGET;
  const result = ctx.record(
    `${tree.name} time vs the C walker on the worker pool with the array`, ok);
  return [`addon <= ${WALK_FLOOR_TARGET.toFixed(2)}x floor`, cell, result];
}

async function runListCase(ctx, tree, rows) {
  ctx.progress(`listing ${tree.name}: first calls`);
  const { checked, files } = await checkListers(tree.root);
  ctx.progress(`listing ${tree.name}: timing`);
  const entries = checked
    .filter((row) => row.status === 'ok')
    .map((row) => ({
      name: row.contender.name,
      firstMs: row.firstMs,
      call: () => (row.contender.timed ?? row.contender.list)(tree.root),
      startsProcesses: row.contender.kind === 'tool',
    }));
  // A listing takes tens of milliseconds at least: one call per sample.
  const medians = await measureInterleaved(entries, { ...ctx.options, minSampleMs: 0 });
  const addonMs = medians.get('addon')?.medianMs ?? Infinity;
  for (const row of checked) {
    const measured = medians.get(row.contender.name);
    const ratio = measured ? measured.medianMs / addonMs : NaN;
    rows.push([
      row === checked[0] ? tree.name : '',
      row.contender.label,
      measured ? formatMs(measured.medianMs) : row.status,
      measured ? String(measured.samples) : '',
      Number.isFinite(ratio) ? formatRatio(ratio) : '',
      String(row.files),
      row.status,
      ...targetCells(ctx, tree, row.contender.name,
        addonOverFloor(medians.get('addon'), measured)),
    ]);
  }
  rows.push(`  (${tree.about}; ${files} files listed)`);
}

// Times every lister on every tree and prints the group's table.
async function runListGroup(ctx, trees) {
  const rows = [];
  for (const tree of trees) await runListCase(ctx, tree, rows);
  const title =
    'LISTING: median time per sorted listing joined by path.sep; ' +
    'time/addon above 1 means the addon is faster';
  printTable(title, LIST_COLUMNS, rows);
}

const share = (rate, idle) => `${((rate / idle) * 100).toFixed(1)}%`;

// The rows of the addon's completion: its time on the main thread (the gap from the last turn
// of the loop to the settled Promise) against that of the C walker handed over the same way
// (walked on the worker pool, the array made from its fresh paths in the completion, which
// then frees them), in alternating rounds.
async function completionRows(ctx, tree, list) {
  const rounds = ctx.options.rounds * 2 + 1;
  let floorList = null;
  let floorCell = '';
  try {
    const floor = loadFloor();
    floorList = () => floor.walkFloorAsync(tree.root);
  } catch (error) {
    floorCell = String(error.message).slice(0, 40);
  }
  const { ms: addonMs, floorMs } = await completionMs(list, floorList, rounds);
  if (floorList) floorCell = formatMs(floorMs);
  const ratio = addonMs / floorMs;
  const ok = Number.isFinite(ratio) && ratio <= COMPLETION_FLOOR_TARGET;
  return [
    ['addon completion (array on the main thread)', '', '', formatMs(addonMs),
      `<= ${COMPLETION_FLOOR_TARGET.toFixed(2)}x floor`, Number.isFinite(ratio) ? formatRatio(ratio) : '',
      ctx.record('listing completion vs its floor', ok)],
    ['  floor: C walker on the worker pool, same array', '', '', floorCell],
  ];
}

// Compares the loop's tick rate during listings of `tree` with the idle rate, with and without
// the completion that builds the array, and times that completion; prints a table.
async function runLoopGroup(ctx, tree) {
  ctx.progress(`event loop: idle, then listings of ${tree.name}`);
  const idle = await idleRate(ctx.options.loopMs);
  const rows = [['idle loop', idle.toFixed(0), '100%']];
  for (const name of LOOP_LISTERS) {
    const contender = LIST_CONTENDERS.find((c) => c.name === name);
    const busy = await busyRate(() => contender.list(tree.root), ctx.options.loopMs);
    rows.push([contender.label, busy.rate.toFixed(0), share(busy.rate, idle), formatMs(busy.tailMs)]);
    if (name !== 'addon') continue;
    const ok = busy.walkRate / idle >= LOOP_SHARE_TARGET;
    rows.push(['  addon, its walk alone (no completion)', busy.walkRate.toFixed(0), share(busy.walkRate, idle), '',
      '>= 90% of idle', share(busy.walkRate, idle), ctx.record('event loop during the walk', ok)]);
    rows.push(...(await completionRows(ctx, tree, () => contender.list(tree.root))));
  }
  const title =
    `EVENT LOOP: ticks per second of a 1 ms interval while listings of ${tree.name} run ` +
    'back to back, from each call to its settled Promise (so counting the completion)';
  printTable(title, LOOP_COLUMNS, rows);
}

module.exports = { runListGroup, runLoopGroup };
