'use strict';
// The contenders of the diff group. Each one turns a case's two texts into a result whose added
// and removed line counts can be checked against the minimal counts; `run` is the timed part,
// `counts` reads the result afterwards. Out-of-process tools read the case's files instead.
const { spawnSync } = require('node:child_process');
const { table32Diff } = require('./table32');
const { loadFloor } = require('./floor_addon');

// Output of a tool on the biggest cases (a million-line patch) stays far below this.
const SPAWN_MAX_BUFFER = 1 << 30;

// Added and removed lines of a unified patch: lines after the first hunk header.
function patchCounts(patch) {
  let added = 0;
  let removed = 0;
  const hunks = patch.indexOf('\n@@');
  if (hunks < 0 && !patch.startsWith('@@')) return { added, removed };
  for (const line of patch.slice(hunks + 1).split('\n')) {
    if (line.startsWith('+')) added++;
    else if (line.startsWith('-')) removed++;
  }
  return { added, removed };
}

// Runs a diff tool that exits 0 for equal and 1 for different files; anything else is a fault.
function runTool(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: SPAWN_MAX_BUFFER });
  if (result.error) throw result.error;
  if (result.status !== 0 && result.status !== 1) {
    throw new Error(`${command} exited with ${result.status}: ${result.stderr.slice(0, 200)}`);
  }
  return result.stdout;
}

// What the Node-API floor hands back for a case: the addon's own answer, its text as UTF-8
// bytes made once ahead of the timed calls. Kept on the case.
function expectedAnswer(subject, result) {
  const text = Buffer.from(result.text, 'utf8');
  subject.expected = {
    text,
    // The addon makes a one-byte string of an ASCII text, and the floor does the same.
    ascii: text.length === result.text.length,
    added: result.added,
    removed: result.removed,
  };
}

// The engine-only time of a tool is its time on the case minus its time on two identical
// files of the old text's size: starting the process and reading the files are not counted.
// `sameFile` is a copy of the old file.
function identicalPair(c) {
  return { ...c, newFile: c.sameFile };
}

// The `diff` package gives up (returns undefined) once its own `timeout` option has passed; the
// harness sets it so that a quadratic case cannot hold the run for minutes.
const GAVE_UP = Object.freeze({ gaveUp: true });

function jsdiffCounts(changes) {
  if (changes === undefined) return GAVE_UP;
  let added = 0;
  let removed = 0;
  for (const change of changes) {
    if (change.added) added += change.count;
    else if (change.removed) removed += change.count;
  }
  return { added, removed };
}

// Every contender: `kind` is 'addon', 'async' (the addon through its worker), 'floor', 'js' (a
// JavaScript peer) or 'tool' (another process). `load` requires the package lazily, so a missing
// peer only drops its own row.
// `first(case, result)` sees the first result; `baseline(case)` is the case whose time a
// tool's engine-only time subtracts.
// The JavaScript peers and git take minutes on a heavy case (d9) and are left out of it.
const notHeavy = (c) => !c.heavy;

const DIFF_CONTENDERS = [
  {
    name: 'addon',
    label: 'addon diffSnapshots',
    kind: 'addon',
    load: () => require('./addon').loadAddon().addon,
    run: (addon, c) => addon.diffSnapshots(c.oldText, c.newText),
    counts: (result) => ({ added: result.added, removed: result.removed }),
    // Its first answer is what the Node-API floor returns.
    first: expectedAnswer,
  },
  {
    // The same diff through the package's worker thread: its time over the addon's is the cost
    // of the hand-off (both texts copied to the worker, the result copied back). Equal texts and
    // texts of at most 4,096 UTF-16 units run inline: d7 does, every other case goes to the worker.
    name: 'addonAsync',
    label: 'addon diffSnapshotsAsync (worker)',
    kind: 'async',
    load: () => {
      const { addon } = require('./addon').loadAddon();
      if (typeof addon.diffSnapshotsAsync !== 'function') throw new Error('no diffSnapshotsAsync here');
      return addon;
    },
    run: (addon, c) => addon.diffSnapshotsAsync(c.oldText, c.newText),
    counts: (result) => ({ added: result.added, removed: result.removed }),
  },
  {
    name: 'floor',
    label: '2x Buffer.from utf8 (no Node-API)',
    kind: 'floor',
    load: () => null,
    run: (_, c) => [Buffer.from(c.oldText, 'utf8'), Buffer.from(c.newText, 'utf8')],
    counts: () => null,
  },
  {
    name: 'napiFloor',
    label: 'floor: Node-API reads + result',
    kind: 'floor',
    load: loadFloor,
    run: (floor, c) => {
      const e = c.expected;
      if (!e) throw new Error('no answer of the addon to hand back');
      return floor.diffFloor(c.oldText, c.newText, e.text, e.ascii, e.added, e.removed);
    },
    counts: () => null,
  },
  {
    name: 'diffLines',
    label: 'diff diffLines',
    applies: notHeavy,
    kind: 'js',
    load: () => require('diff'),
    run: (jsdiff, c) => jsdiff.diffLines(c.oldText, c.newText, { timeout: c.peerTimeoutMs }),
    counts: jsdiffCounts,
  },
  {
    name: 'twoFilesPatch',
    label: 'diff createTwoFilesPatch -U3',
    applies: notHeavy,
    kind: 'js',
    load: () => require('diff'),
    run: (jsdiff, c) =>
      jsdiff.createTwoFilesPatch('old', 'new', c.oldText, c.newText, '', '', {
        context: 3,
        timeout: c.peerTimeoutMs,
      }),
    // The package returns no patch at all when its timeout passed.
    counts: (patch) => (patch === undefined ? GAVE_UP : patchCounts(patch)),
  },
  {
    name: 'diffSequences',
    label: 'diff-sequences',
    applies: notHeavy,
    kind: 'js',
    load: () => require('diff-sequences').default,
    run: (diffSequences, c) => {
      const a = c.oldText.split('\n');
      const b = c.newText.split('\n');
      let common = 0;
      diffSequences(
        a.length,
        b.length,
        (i, j) => a[i] === b[j],
        (count) => {
          common += count;
        },
      );
      return { added: b.length - common, removed: a.length - common };
    },
    counts: (result) => result,
  },
  {
    name: 'fastMyers',
    label: 'fast-myers-diff',
    applies: notHeavy,
    kind: 'js',
    load: () => require('fast-myers-diff'),
    run: (fmd, c) => {
      let added = 0;
      let removed = 0;
      // The generator is lazy: draining it is the diff.
      for (const [oldStart, oldEnd, newStart, newEnd] of fmd.diff(
        c.oldText.split('\n'),
        c.newText.split('\n'),
      )) {
        removed += oldEnd - oldStart;
        added += newEnd - newStart;
      }
      return { added, removed };
    },
    counts: (result) => result,
  },
  {
    name: 'table32',
    label: 'JS 32-bit table (bench/table32.js)',
    kind: 'table',
    load: () => null,
    run: (_, c) => table32Diff(c.oldText, c.newText),
    counts: (result) => result,
    // Only where the part after prefix and suffix fits the addon's table limit.
    applies: (c) => c.tableFits,
  },
  {
    name: 'git',
    label: 'git diff --no-index --minimal',
    applies: notHeavy,
    kind: 'tool',
    load: () => null,
    run: (_, c) =>
      runTool('git', [
        'diff', '--no-index', '--minimal', '--no-color', '--no-ext-diff', '-U3',
        c.oldFile, c.newFile,
      ]),
    counts: patchCounts,
    baseline: identicalPair,
  },
  {
    name: 'gnudiff',
    label: 'diff -u --minimal',
    kind: 'tool',
    load: () => null,
    run: (_, c) => runTool('diff', ['-u', '--minimal', c.oldFile, c.newFile]),
    counts: patchCounts,
    baseline: identicalPair,
  },
];

module.exports = { DIFF_CONTENDERS, patchCounts, GAVE_UP, expectedAnswer };
