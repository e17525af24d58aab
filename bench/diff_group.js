'use strict';
// The diff group: per case, one checked call of every contender, then interleaved timing of
// those that agree with the minimal counts. A contender that disagrees or gives up shows that
// instead of a time, and never counts as the peer to beat.
const { DIFF_CONTENDERS, GAVE_UP } = require('./diff_contenders');
const { timeOnce, measureInterleaved } = require('./measure');
const { printTable, formatMs, formatRatio } = require('./report');

// Targets per case: the addon's time at most this many times the Node-API floor's. The other
// cases show the ratio without a target.
// d3 and d7 sit at their floors (1.00x, with 5% for noise); d2 and d4 stay where they were set,
// below the ratios measured on a shared machine.
const FLOOR_TARGETS = { d2: 1.5, d3: 1.05, d4: 2.8, d7: 1.05 };
// Targets per case on the addon's own median time, in milliseconds.
const TIME_TARGETS = { d9: 10000 };

const COLUMNS = [
  { header: 'case' },
  { header: 'contender' },
  { header: 'median', right: true },
  { header: 'n', right: true },
  { header: 'time/addon', right: true },
  { header: 'counts' },
  { header: 'check' },
  { header: 'target' },
  { header: 'measured', right: true },
  { header: 'result' },
];

const sameCounts = (a, b) => a && b && a.added === b.added && a.removed === b.removed;
const showCounts = (c) => (c && !c.gaveUp ? `+${c.added} -${c.removed}` : '');
const firstLine = (error) => String(error?.message ?? error).split('\n')[0].slice(0, 60);

// One call of each contender that applies: its first time, its counts and its status.
async function checkContenders(subject) {
  const checked = [];
  for (const contender of DIFF_CONTENDERS) {
    if (contender.applies && !contender.applies(subject)) continue;
    const row = { contender, status: 'ok', counts: null, firstMs: 0, loaded: null };
    try {
      row.loaded = contender.load();
      const { ms, result } = await timeOnce(() => contender.run(row.loaded, subject));
      row.firstMs = ms;
      row.counts = contender.counts(result);
      if (row.counts === GAVE_UP) row.status = 'gave up';
      contender.first?.(subject, result);
    } catch (error) {
      row.status = `failed: ${firstLine(error)}`;
    }
    checked.push(row);
  }
  return checked;
}

// The minimal counts: from the exact table where it ran, else a linear-space Myers peer.
function referenceCounts(checked) {
  for (const name of ['table32', 'diffSequences', 'fastMyers', 'addon']) {
    const row = checked.find((r) => r.contender.name === name && r.status === 'ok');
    if (row) return { counts: row.counts, from: row.contender.label };
  }
  return { counts: null, from: 'nobody' };
}

// The [target, measured, result] cells of the Node-API floor's row: addon time over floor time.
function targetCells(ctx, subject, row, medians) {
  if (row.contender.name === 'addon') return timeTargetCells(ctx, subject, medians);
  if (row.contender.name !== 'napiFloor') return [];
  const floor = medians.get('napiFloor');
  const addon = medians.get('addon');
  const ratio = floor && addon ? addon.medianMs / floor.medianMs : NaN;
  const goal = FLOOR_TARGETS[subject.name];
  const label = `${subject.name} time vs Node-API floor`;
  // A target whose ratio could not be measured is missed, not passed over.
  if (!Number.isFinite(ratio)) {
    return goal === undefined ? [] : [`addon <= ${goal}x floor`, '', ctx.record(label, false)];
  }
  if (goal === undefined) return ['addon/floor (no target)', formatRatio(ratio), ''];
  const ok = ratio <= goal;
  return [`addon <= ${goal}x floor`, formatRatio(ratio), ctx.record(label, ok)];
}

// The [target, measured, result] cells of the addon's row where its case has a time target.
function timeTargetCells(ctx, subject, medians) {
  const goal = TIME_TARGETS[subject.name];
  if (goal === undefined) return [];
  const addon = medians.get('addon');
  const label = `${subject.name} time`;
  const target = `addon <= ${goal / 1000} s`;
  if (!addon) return [target, '', ctx.record(label, false)];
  return [target, formatMs(addon.medianMs), ctx.record(label, addon.medianMs <= goal)];
}

// The engine-only time of a tool: its median minus its median on two identical files.
function engineOnly(medians, name) {
  const full = medians.get(name);
  const base = medians.get(`${name}:baseline`);
  if (!full || !base) return null;
  return {
    medianMs: full.medianMs - base.medianMs,
    baseMs: base.medianMs,
    samples: Math.min(full.samples, base.samples),
  };
}

function timeCell(ctx, row, measured) {
  if (row.status === 'gave up') return `> ${formatMs(ctx.options.peerTimeoutMs)}`;
  return measured ? formatMs(measured.medianMs) : row.status;
}

async function runCase(ctx, subject, rows) {
  ctx.progress(`diff ${subject.name}: first calls`);
  const checked = await checkContenders(subject);
  const reference = referenceCounts(checked);
  for (const row of checked) {
    if (row.status === 'ok' && row.counts && !sameCounts(row.counts, reference.counts)) {
      row.status = 'disagrees';
    }
  }
  const entries = [];
  for (const row of checked.filter((r) => r.status === 'ok')) {
    const { contender } = row;
    const startsProcesses = contender.kind === 'tool';
    entries.push({
      name: contender.name,
      firstMs: row.firstMs,
      call: () => contender.run(row.loaded, subject),
      startsProcesses,
    });
    if (!contender.baseline) continue;
    const same = contender.baseline(subject);
    const call = () => contender.run(row.loaded, same);
    // The baseline's own first call, timed: a call slower than the budget keeps its first time
    // as its only sample, so that time must be of the identical files and not of the case.
    const { ms } = await timeOnce(call);
    entries.push({ name: `${contender.name}:baseline`, firstMs: ms, call, startsProcesses });
  }
  ctx.progress(`diff ${subject.name}: timing`);
  const medians = await measureInterleaved(entries, ctx.options);
  const timeOf = (name) => medians.get(name)?.medianMs ?? Infinity;
  for (const row of checked) {
    const measured = medians.get(row.contender.name);
    const ratio = measured ? measured.medianMs / timeOf('addon') : NaN;
    rows.push([
      row === checked[0] ? subject.name : '',
      row.contender.label,
      timeCell(ctx, row, measured),
      measured ? String(measured.samples) : '',
      Number.isFinite(ratio) ? formatRatio(ratio) : '',
      showCounts(row.counts),
      row.contender.kind === 'floor' ? '' : row.status,
      ...targetCells(ctx, subject, row, medians),
    ]);
    const engine = row.contender.baseline ? engineOnly(medians, row.contender.name) : null;
    if (engine) {
      rows.push([
        '',
        `  ..diff alone (minus ${formatMs(engine.baseMs)} on identical files)`,
        // At or below the baseline, the tool's own diff is lost in the noise of starting it.
        engine.medianMs > 0 ? formatMs(engine.medianMs) : 'within noise',
        String(engine.samples),
        engine.medianMs > 0 ? formatRatio(engine.medianMs / timeOf('addon')) : '',
      ]);
    }
  }
  rows.push(`  (${subject.about}; minimal counts from ${reference.from})`);
}

// Times every case and prints the group's table.
async function runDiffGroup(ctx, cases) {
  const rows = [];
  for (const subject of cases) await runCase(ctx, subject, rows);
  const title = 'DIFF: median time per call; time/addon above 1 means the addon is faster';
  printTable(title, COLUMNS, rows);
}

module.exports = { runDiffGroup };
