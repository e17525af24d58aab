'use strict';
// Load: hundreds of listings in flight, worker threads and the main thread calling both
// functions at once, and workers terminated while their calls are pending. Every result must
// equal the result of a single call made alone.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { addonPath, makeTree, runChild, cleanReport } = require('./harness');
const { callLoop } = require('./child/call_loop');

const { diffSnapshots, listProjectFiles } = require(addonPath);

// Trees of different shapes: links, skipped and odd names; a wide nested tree; only
// directories; and a root that does not exist.
function makeTrees() {
  const mixed = makeTree([
    'a.txt', '.env', '.git/config', 'node_modules/x/i.js', 'src/é/😀.js', 'src/Z.js', 'src/z.js',
    'lib/deep/er/still/f.txt', { link: 'lib/up', target: '..' }, { link: 'to-src', target: 'src' },
    { link: 'dangling', target: 'nowhere' }, { link: 'a-link', target: 'a.txt' },
  ]);
  const wide = makeTree(Array.from({ length: 3000 }, (_, i) => `p${i % 30}/q${i % 7}/file-${i}.ts`));
  const dirsOnly = makeTree(['a/', 'b/c/', 'b/d/e/']);
  const trees = [mixed, wide, dirsOnly];
  const roots = [...trees.map((tree) => tree.root), path.join(mixed.root, 'missing')];
  return { roots, remove: () => trees.forEach((tree) => tree.remove()) };
}

// Numbered lines with every `step`-th one changed.
function editedPair(count, step, context) {
  const before = Array.from({ length: count }, (_, i) => `line ${i}`);
  const after = before.map((line, i) => (i % step === 0 ? `${line} changed` : line));
  return [before.join('\n'), after.join('\n'), context];
}

const pairs = [editedPair(50, 9, 1), editedPair(2000, 101, 3), editedPair(30_000, 997, 0), ['', 'a\nb', undefined]];

// A listing's array, or the code it rejected with (the missing root rejects with ENOENT).
const settledListing = (root) => listProjectFiles(root).then((list) => list, (error) => ({ rejected: error.code }));

async function singleCallResults(roots) {
  const expectedLists = [];
  for (const root of roots) expectedLists.push(await settledListing(root));
  const expectedDiffs = pairs.map(([before, after, context]) => diffSnapshots(before, after, context));
  return { expectedLists, expectedDiffs };
}

test('hundreds of listings in flight each equal the single-call result', { timeout: 60_000 }, async () => {
  const trees = makeTrees();
  try {
    const { expectedLists } = await singleCallResults(trees.roots);
    assert.equal(expectedLists[1].length, 3000);
    const inFlight = Array.from({ length: 500 }, (_, i) => i % trees.roots.length);
    assert.deepEqual(expectedLists[3], { rejected: 'ENOENT' });
    const lists = await Promise.all(inFlight.map((index) => settledListing(trees.roots[index])));
    lists.forEach((list, i) => assert.deepStrictEqual(list, expectedLists[inFlight[i]]));
    assert.equal(new Set(lists).size, lists.length, 'every call resolves with its own array');
  } finally {
    trees.remove();
  }
});

test('workers and the main thread calling both functions in a loop agree with single calls', { timeout: 120_000 }, async () => {
  const trees = makeTrees();
  try {
    const data = { addonPath, roots: trees.roots, pairs, iterations: 40, listingsPerRoot: 4, ...(await singleCallResults(trees.roots)) };
    const workers = Array.from({ length: 4 }, () => new Promise((resolve, reject) => {
      const worker = new Worker(path.join(__dirname, 'child', 'call_loop.js'), { workerData: { ...data, callLoop: true } });
      worker.once('message', resolve);
      worker.once('error', reject);
      worker.once('exit', (code) => reject(new Error(`worker exited with ${code} before reporting`)));
    }));
    const reports = await Promise.all([callLoop(data), ...workers]);
    for (const report of reports) {
      assert.deepEqual(report.mismatches, []);
      assert.equal(report.calls, data.iterations * (pairs.length + data.roots.length * data.listingsPerRoot));
    }
  } finally {
    trees.remove();
  }
});

test('workers terminated while their listings or diffs are pending leave a working process', { timeout: 150_000 }, async (t) => {
  const tree = makeTree(Array.from({ length: 20_000 }, (_, i) => `d${i % 40}/e${i % 7}/file-${i}.js`));
  try {
    const result = await runChild('terminate_workers.js', { root: tree.root, rounds: 60, inFlight: 4, diffLines: 20_000 });
    const report = cleanReport(result);
    t.diagnostic(JSON.stringify(report.counts));
    assert.deepEqual({ files: report.files, sameList: report.sameList, sameDiff: report.sameDiff },
      { files: 20_000, sameList: true, sameDiff: true });
    // Most terminations must hit pending work, or the test would not test it.
    for (const mode of ['list', 'diff']) {
      assert.ok(report.counts[mode].pending * 2 > report.counts[mode].terminated, JSON.stringify(report.counts));
    }
  } finally {
    tree.remove();
  }
});
