'use strict';
// The worst-case group: the classes of input that cost a minimal line diff the most, each timed
// beside `diff -u --minimal` and the bit-parallel LCS length pass of the floor addon. The LCS
// length gives the minimal counts (removed = old lines - LCS, added = new lines - LCS), against
// which the addon and the tool are checked; the tool gets a time cap, since it can take minutes.
const { spawnSync } = require('node:child_process');
const { loadFloor } = require('./floor_addon');
const { patchCounts } = require('./diff_contenders');
const { timeOnce, measureInterleaved } = require('./measure');
const { printTable, formatMs, formatRatio } = require('./report');

// Every case at most this many times the LCS pass, and at most this long.
const LCS_TARGET = 3;
const TIME_TARGET_MS = 2000;
// `diff --minimal` is stopped after this long; it then shows as "> cap".
const TOOL_CAP_MS = { full: 60000, quick: 20000 };
const SPAWN_MAX_BUFFER = 1 << 30;

const COLUMNS = [
  { header: 'case' },
  { header: 'contender' },
  { header: 'median', right: true },
  { header: 'n', right: true },
  { header: 'time/addon', right: true },
  { header: 'time/LCS', right: true },
  { header: 'counts' },
  { header: 'check' },
  { header: 'target' },
  { header: 'measured', right: true },
  { header: 'result' },
];

const lineCount = (text) => (text === '' ? 0 : text.split('\n').length);
const showCounts = (c) => (c ? `+${c.added} -${c.removed}` : '');

// diff -u --minimal on the case's files: its counts, or null when it passed the cap.
function runDiffTool(subject, capMs) {
  const result = spawnSync('diff', ['-u', '--minimal', subject.oldFile, subject.newFile], {
    encoding: 'utf8',
    maxBuffer: SPAWN_MAX_BUFFER,
    timeout: capMs,
  });
  if (result.error?.code === 'ETIMEDOUT') return null;
  if (result.error) throw result.error;
  if (result.status !== 0 && result.status !== 1) throw new Error(`diff exited with ${result.status}`);
  return patchCounts(result.stdout);
}

function contendersOf(ctx, subject) {
  const capMs = ctx.options.quick ? TOOL_CAP_MS.quick : TOOL_CAP_MS.full;
  const oldLines = lineCount(subject.oldText);
  const newLines = lineCount(subject.newText);
  return [
    {
      name: 'addon',
      label: 'addon diffSnapshots',
      run: () => require('./addon').loadAddon().addon.diffSnapshots(subject.oldText, subject.newText),
      counts: (result) => ({ added: result.added, removed: result.removed }),
    },
    {
      name: 'lcs',
      label: 'floor: bit-parallel LCS length',
      run: () => loadFloor().lcsLength(subject.oldText, subject.newText),
      counts: (lcs) => ({ added: newLines - lcs, removed: oldLines - lcs }),
    },
    {
      name: 'gnudiff',
      label: 'diff -u --minimal',
      tool: true,
      capMs,
      run: () => runDiffTool(subject, capMs),
      counts: (counts) => counts,
    },
  ];
}

// One checked call of each contender.
async function checkContenders(contenders) {
  const checked = [];
  for (const contender of contenders) {
    const row = { contender, status: 'ok', counts: null, firstMs: 0 };
    try {
      const { ms, result } = await timeOnce(contender.run);
      row.firstMs = ms;
      row.counts = contender.counts(result);
      if (row.counts === null) row.status = 'gave up';
    } catch (error) {
      row.status = `failed: ${String(error?.message ?? error).split('\n')[0].slice(0, 60)}`;
    }
    checked.push(row);
  }
  const reference = checked.find((row) => row.contender.name === 'lcs' && row.status === 'ok');
  for (const row of checked) {
    const same = reference && row.counts && row.counts.added === reference.counts.added &&
      row.counts.removed === reference.counts.removed;
    if (row.status === 'ok' && !same) row.status = reference ? 'disagrees' : 'unchecked';
  }
  return checked;
}

// The addon's target cells: at most 3x the LCS pass, and under 2 s.
function targetCells(ctx, subject, addonMs, lcsMs) {
  const ratio = addonMs / lcsMs;
  const ok = Number.isFinite(ratio) && ratio <= LCS_TARGET && addonMs <= TIME_TARGET_MS;
  const target = `<= ${LCS_TARGET}x LCS, <= ${TIME_TARGET_MS / 1000} s`;
  return [target, Number.isFinite(ratio) ? formatRatio(ratio) : '', ctx.record(`${subject.name} vs the LCS pass and 2 s`, ok)];
}

async function runCase(ctx, subject, rows) {
  ctx.progress(`worst ${subject.name}: first calls`);
  const checked = await checkContenders(contendersOf(ctx, subject));
  const entries = checked
    .filter((row) => row.status === 'ok')
    .map((row) => ({ name: row.contender.name, firstMs: row.firstMs, call: row.contender.run, startsProcesses: row.contender.tool }));
  ctx.progress(`worst ${subject.name}: timing`);
  const medians = await measureInterleaved(entries, ctx.options);
  const timeOf = (name) => medians.get(name)?.medianMs ?? NaN;
  for (const row of checked) {
    const measured = medians.get(row.contender.name);
    const ms = measured?.medianMs;
    const time = measured ? formatMs(ms) : row.status === 'gave up' ? `> ${formatMs(row.contender.capMs)}` : row.status;
    // A tool stopped at its cap took at least that long.
    const lowerBound = row.status === 'gave up' ? row.contender.capMs : ms;
    const over = (other) => (Number.isFinite(lowerBound / other) ? `${measured ? '' : '> '}${formatRatio(lowerBound / other)}` : '');
    rows.push([
      row === checked[0] ? subject.name : '',
      row.contender.label,
      time,
      measured ? String(measured.samples) : '',
      over(timeOf('addon')),
      over(timeOf('lcs')),
      showCounts(row.counts),
      row.status,
      ...(row.contender.name === 'addon' ? targetCells(ctx, subject, timeOf('addon'), timeOf('lcs')) : []),
    ]);
  }
  rows.push(`  (${subject.about})`);
}

// Times every worst case and prints the group's table.
async function runWorstGroup(ctx, cases) {
  const rows = [];
  for (const subject of cases) await runCase(ctx, subject, rows);
  const title = 'WORST CASES: median time per call, beside the LCS length pass (the floor) and diff --minimal';
  printTable(title, COLUMNS, rows);
}

module.exports = { runWorstGroup };
