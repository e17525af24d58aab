'use strict';
// The memory group: every in-process contender runs once in a fresh child process
// (memory_child.js), which reports its peak memory growth; several children run at once, as
// each one's peak is its own. Tools that run as other processes are not measured.
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { DIFF_CONTENDERS } = require('./diff_contenders');
const { LIST_CONTENDERS } = require('./list_contenders');
const { loadFloor } = require('./floor_addon');
const { printTable, formatRatio, formatMiB } = require('./report');

// The addon's peak growth at most this many times the Node-API floor's; the other cases show
// the ratio without a target.
const FLOOR_TARGETS = { d4: 1.6 };

// Children at a time: a few, leaving cores for the machine; peaks do not add up across them.
const CHILD_LIMIT = Math.max(1, Math.min(4, Math.floor(os.cpus().length / 2)));

const COLUMNS = [
  { header: 'case' },
  { header: 'contender' },
  { header: 'peak growth', right: true },
  { header: 'vs Buffer.from', right: true },
  { header: 'vs N-API floor', right: true },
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
      // The parent built the floor addon; children only load it.
      env: { ...process.env, QUILLBAR_BENCH_NO_FLOOR_BUILD: '1' },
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
  // A heavy case (d9) takes a minute or more per call and is timed only.
  for (const subject of cases.filter((c) => !c.heavy && ctx.wanted('memory', c.name))) {
    for (const contender of DIFF_CONTENDERS) {
      if (contender.kind === 'tool' || (contender.applies && !contender.applies(subject))) continue;
      const timeout = String(ctx.options.peerTimeoutMs);
      const args = ['diff', contender.name, subject.oldFile, subject.newFile, timeout];
      jobs.push({ subject: subject.name, contender, args });
    }
  }
  for (const tree of trees.filter((t) => ctx.wanted('memory', t.name))) {
    for (const contender of LIST_CONTENDERS.filter((c) => c.kind === 'addon' || c.kind === 'js')) {
      jobs.push({ subject: tree.name, contender, args: ['list', contender.name, tree.root] });
    }
  }
  return jobs;
}

// Target cells of the addon's row: against the Node-API floor, and at t1 (the table at its
// cell limit) its working memory, the growth beyond the floor's.
function targetCells(subject, growthOf, record) {
  const floor = growthOf('napiFloor');
  const addon = growthOf('addon');
  const goal = FLOOR_TARGETS[subject];
  if (floor === undefined || addon === undefined) {
    // A target whose ratio could not be measured is missed, not passed over.
    if (goal === undefined) return [];
    return [[`addon <= ${goal}x floor`, '', record(`${subject} memory vs Node-API floor`, false)]];
  }
  const ratio = formatRatio(addon / Math.max(floor, 1));
  const cells =
    goal === undefined
      ? [['addon/floor (no target)', ratio, '']]
      : [
          [
            `addon <= ${goal}x floor`,
            ratio,
            record(`${subject} memory vs Node-API floor`, addon / Math.max(floor, 1) <= goal),
          ],
        ];
  if (subject === 't1') cells.push(['table working (no target)', formatMiB(addon - floor), '']);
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
    const bufferFloor = growthOf('floor');
    const napiFloor = growthOf('napiFloor');
    const failed = report.error !== undefined;
    const targets =
      job.contender.name === 'addon' ? targetCells(job.subject, growthOf, ctx.record) : [];
    const vs = (floor) => (floor > 0 && !failed ? formatRatio(report.growthKiB / floor) : '');
    rows.push([
      index > 0 && jobs[index - 1].subject === job.subject ? '' : job.subject,
      job.contender.label,
      failed ? `failed: ${report.error.slice(0, 50)}` : formatMiB(report.growthKiB),
      vs(bufferFloor),
      vs(napiFloor),
      ...(targets[0] ?? []),
    ]);
    for (const extra of targets.slice(1)) rows.push(['', '', '', '', '', ...extra]);
  });
  return rows;
}

// Measures every wanted case and tree and prints the group's table.
async function runMemoryGroup(ctx, cases, trees) {
  const jobs = memoryJobs(ctx, cases, trees);
  try {
    loadFloor();
  } catch {
    // Its rows show the reason.
  }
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
