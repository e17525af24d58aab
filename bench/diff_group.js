'use strict';
// The diff group: per case, one checked call of every contender, then interleaved timing of
// those that agree with the minimal counts. A contender that disagrees or gives up shows that
// instead of a time, and never counts as the peer to beat.
const { DIFF_CONTENDERS, GAVE_UP } = require('./diff_contenders');
const { timeOnce, measureInterleaved } = require('./measure');
const { printTable, formatMs, formatRatio } = require('./report');

// Targets per case: `floor` bounds the addon's time against the floor's; `speedup` asks the
// addon to be that many times faster than the named contender ('js' = the fastest JS peer).
const DIFF_TARGETS = {
  d1: [{ floor: 1.5 }],
  d2: [{ floor: 1.5 }],
  d3: [{ floor: 1.5 }],
  d4: [{ speedup: 8, against: 'js' }],
  d5: [{ floor: 3 }],
  d6: [{ floor: 3 }],
  d7: [{ floor: 1.2 }],
  d8: [
    { speedup: 10, against: 'js' },
    { speedup: 4, against: 'table32' },
  ],
};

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

// The row that a speedup target compares against: the named one, or the fastest JS peer.
function speedupRow(target, checked, timeOf) {
  const candidates = checked.filter((row) =>
    target.against === 'js' ? row.contender.kind === 'js' : row.contender.name === target.against,
  );
  let best = null;
  for (const row of candidates) {
    if (best === null || timeOf(row.contender.name) < timeOf(best.contender.name)) best = row;
  }
  return best;
}

// The [target, measured, result] triples to show on `row`.
function targetCells(ctx, subject, row, checked, timeOf) {
  const addonMs = timeOf('addon');
  const cells = [];
  for (const target of DIFF_TARGETS[subject.name] ?? []) {
    if (target.floor && row.contender.name === 'floor') {
      const ratio = addonMs / timeOf('floor');
      const ok = ratio <= target.floor;
      const label = `${subject.name} time vs floor`;
      cells.push([`addon <= ${target.floor}x floor`, formatRatio(ratio), ctx.record(label, ok)]);
    }
    if (target.speedup && row === speedupRow(target, checked, timeOf)) {
      const ratio = timeOf(row.contender.name) / addonMs;
      const ok = ratio >= target.speedup;
      const against = target.against === 'js' ? 'fastest JS peer' : row.contender.label;
      const label = `${subject.name} time vs ${against}`;
      cells.push([`addon >= ${target.speedup}x faster`, formatRatio(ratio), ctx.record(label, ok)]);
    }
  }
  return cells;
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
  ctx.progress(`diff ${subject.name}: timing`);
  const entries = checked
    .filter((row) => row.status === 'ok')
    .map((row) => ({
      name: row.contender.name,
      firstMs: row.firstMs,
      call: () => row.contender.run(row.loaded, subject),
    }));
  const medians = await measureInterleaved(entries, ctx.options);
  const timeOf = (name) => medians.get(name)?.medianMs ?? Infinity;
  for (const row of checked) {
    const measured = medians.get(row.contender.name);
    const ratio = measured ? measured.medianMs / timeOf('addon') : NaN;
    const targets = targetCells(ctx, subject, row, checked, timeOf);
    rows.push([
      row === checked[0] ? subject.name : '',
      row.contender.label,
      timeCell(ctx, row, measured),
      measured ? String(measured.samples) : '',
      Number.isFinite(ratio) ? formatRatio(ratio) : '',
      showCounts(row.counts),
      row.contender.kind === 'floor' ? '' : row.status,
      ...(targets[0] ?? []),
    ]);
    for (const extra of targets.slice(1)) rows.push(['', '', '', '', '', '', '', ...extra]);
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
