'use strict';
// The memory group: every in-process contender runs once in a fresh child process
// (memory_child.js), which reports its peak memory growth; several children run at once, as
// each one's peak is its own. Tools that run as other processes are not measured.
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { DIFF_CONTENDERS } = require('./diff_contenders');
const { LIST_CONTENDERS } = require('./list_contenders');
const { printTable, formatRatio, formatMiB } = require('./report');

// The addon's peak growth may be this many times the floor's (its own UTF-8 copies).
const FLOOR_FACTOR = 2;
// The addon's working memory (growth beyond the floor's) on the table path at its cell limit.
const TABLE_WORKING_LIMIT_KIB = 2 * 1024;
// Children at a time: a few, leaving cores for the machine; peaks do not add up across them.
const CHILD_LIMIT = Math.max(1, Math.min(4, Math.floor(os.cpus().length / 2)));

const COLUMNS = [
  { header: 'case' },
  { header: 'contender' },
  { header: 'peak growth', right: true },
  { header: 'vs floor', right: true },
  { header: 'target' },
  { header: 'measured', right: true },
  { header: 'result' },
];

// Runs one child and resolves with its parsed report, or { error }.
function runChild(ctx, args) {
  return new Promise((resolve) => {
    const script = path.join(__dirname, 'memory_child.js');
    const child = spawn(process.execPath, ['--expose-gc', script, ...args], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    ctx.children.add(child);
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.stderr.on('data', (chunk) => (err += chunk));
    child.on('close', (code) => {
      ctx.children.delete(child);
      if (code === 0) resolve(JSON.parse(out));
      else resolve({ error: err.trim().split('\n').at(-1) || `exit ${code}` });
    });
  });
}

// Runs `jobs` (functions returning Promises) with at most `limit` at a time, results in order.
async function pool(jobs, limit) {
  const results = new Array(jobs.length);
  let next = 0;
  const worker = async () => {
    while (next < jobs.length) {
      const index = next++;
      results[index] = await jobs[index]();
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, jobs.length) }, worker));
  return results;
}

function memoryJobs(ctx, cases, trees) {
  const jobs = [];
  for (const subject of cases.filter((c) => ctx.wanted('memory', c.name))) {
    for (const contender of DIFF_CONTENDERS) {
      if (contender.kind === 'tool' || (contender.applies && !contender.applies(subject))) continue;
      const timeout = String(ctx.options.peerTimeoutMs);
      const args = ['diff', contender.name, subject.oldFile, subject.newFile, timeout];
      jobs.push({ subject: subject.name, contender, args });
    }
  }
  for (const tree of trees.filter((t) => ctx.wanted('memory', t.name))) {
    for (const contender of LIST_CONTENDERS.filter((c) => c.kind !== 'tool')) {
      jobs.push({ subject: tree.name, contender, args: ['list', contender.name, tree.root] });
    }
  }
  return jobs;
}

// Target cells of the addon's row: against the floor, and at t1 (the table at its cell limit)
// its working memory.
function targetCells(ctx, subject, growthOf) {
  const floor = growthOf('floor');
  const addon = growthOf('addon');
  if (floor === undefined || addon === undefined) return [];
  const ratio = addon / Math.max(floor, 1);
  const floorResult = ctx.record(`${subject} memory vs floor`, ratio <= FLOOR_FACTOR);
  const cells = [[`addon <= ${FLOOR_FACTOR}x floor`, formatRatio(ratio), floorResult]];
  if (subject === 't1') {
    const working = addon - floor;
    const ok = working <= TABLE_WORKING_LIMIT_KIB;
    cells.push(['table working <= 2 MiB', formatMiB(working), ctx.record('t1 table memory', ok)]);
  }
  return cells;
}

function tableRows(ctx, jobs, reports) {
  const rows = [];
  jobs.forEach((job, index) => {
    const growthOf = (name) => {
      const at = jobs.findIndex((j) => j.subject === job.subject && j.contender.name === name);
      return at >= 0 ? reports[at].growthKiB : undefined;
    };
    const report = reports[index];
    const floor = growthOf('floor');
    const failed = report.error !== undefined;
    const targets = job.contender.name === 'addon' ? targetCells(ctx, job.subject, growthOf) : [];
    rows.push([
      index > 0 && jobs[index - 1].subject === job.subject ? '' : job.subject,
      job.contender.label,
      failed ? `failed: ${report.error.slice(0, 50)}` : formatMiB(report.growthKiB),
      floor && !failed ? formatRatio(report.growthKiB / floor) : '',
      ...(targets[0] ?? []),
    ]);
    for (const extra of targets.slice(1)) rows.push(['', '', '', '', ...extra]);
  });
  return rows;
}

// Measures every wanted case and tree and prints the group's table.
async function runMemoryGroup(ctx, cases, trees) {
  const jobs = memoryJobs(ctx, cases, trees);
  ctx.progress(`memory: ${jobs.length} child processes, ${CHILD_LIMIT} at a time`);
  const reports = await pool(
    jobs.map((job) => () => runChild(ctx, job.args)),
    CHILD_LIMIT,
  );
  const method = reports.find((r) => r.method)?.method;
  const how = method === 'VmHWM' ? 'VmHWM after clearing it' : 'maxRSS';
  const title =
    `MEMORY: peak growth of one call in a fresh process (${how}); ` +
    'below about 1 MiB the allocator and page grain dominate';
  printTable(title, COLUMNS, tableRows(ctx, jobs, reports));
}

module.exports = { runMemoryGroup };
