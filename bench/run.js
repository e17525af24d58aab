'use strict';
// Benchmark of the addon against its peers, measured side by side in this one process (and in
// fresh child processes for memory). Prints one table per group with a PASS/MISS column per
// target; a time is only quoted for a result that agreed with the others. Exits 0 whatever the
// targets say: a benchmark informs, it never fails a build.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { loadCorpus, buildDiffCases, buildWorstCases, DIFF_CASES, WORST_CASES } = require('./corpus');
const { tableFits } = require('./table32');
const { buildPlainTree, buildSkippingTree } = require('./trees');
const { runDiffGroup } = require('./diff_group');
const { runListGroup, runLoopGroup } = require('./list_group');
const { runMemoryGroup } = require('./memory_group');
const { runWorstGroup } = require('./worst_group');
const { verdict } = require('./report');
const { loadAddon } = require('./addon');

const GROUPS = ['diff', 'worst', 'listing', 'memory', 'loop'];
const USAGE = `usage: node bench/run.js [--quick] [--only NAMES] [--rounds N] [--write-cases DIR]
  --quick            fewer rounds, trees a tenth of the size, shorter caps
  --only NAMES       comma-separated groups (${GROUPS.join(', ')}) and cases
                     (${DIFF_CASES.map((c) => c.name).join(', ')},
                     ${WORST_CASES.map((c) => c.name).join(', ')}, list1, list2;
                     list3, a million files, runs only when named)
  --rounds N         rounds of interleaved timing (default 7, quick 3)
  --write-cases DIR  write the diff and worst-case inputs as DIR/<case>.old and DIR/<case>.new,
                     then stop`;

// Run settings; --quick trades precision for a run of a minute or two.
function parseOptions(argv) {
  const quick = argv.includes('--quick');
  const options = {
    quick,
    rounds: quick ? 3 : 7,
    // A contender's timed calls on one case stop once their sum would pass this.
    budgetMs: quick ? 1500 : 3000,
    // Calls shorter than this repeat within one sample, so that the clock's grain is negligible.
    minSampleMs: 10,
    // The `diff` package gives up on a case after this long (its own timeout option).
    peerTimeoutMs: quick ? 3000 : 10000,
    treeScale: quick ? 0.1 : 1,
    loopMs: quick ? 400 : 1500,
    only: new Set(),
    writeCases: null,
  };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    if (flag === '--quick') continue;
    if (flag === '--only' && i + 1 < argv.length) {
      for (const name of argv[++i].split(',')) options.only.add(name.trim());
    } else if (flag === '--rounds' && Number(argv[i + 1]) >= 1) {
      options.rounds = Math.floor(Number(argv[++i]));
    } else if (flag === '--write-cases' && i + 1 < argv.length) {
      options.writeCases = path.resolve(argv[++i]);
    } else {
      console.log(USAGE);
      process.exit(flag === '--help' ? 0 : 2);
    }
  }
  return options;
}

// Shared state of one run, handed to every group.
function makeContext(options) {
  const verdicts = [];
  return {
    options,
    verdicts,
    children: new Set(),
    scratch: null,
    wanted: (group, name) =>
      options.only.size === 0 || options.only.has(group) || options.only.has(name),
    progress: (message) => process.stderr.write(`  .. ${message}\n`),
    record: (label, ok) => {
      verdicts.push({ label, ok });
      return verdict(ok);
    },
  };
}

// The scratch folder holds the diff inputs and the trees; it goes at exit and on a signal.
function makeScratch(ctx) {
  ctx.scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-bench-'));
  const remove = () => {
    for (const child of ctx.children) child.kill();
    if (ctx.scratch) fs.rmSync(ctx.scratch, { recursive: true, force: true });
    ctx.scratch = null;
  };
  process.on('exit', remove);
  for (const signal of ['SIGINT', 'SIGTERM']) {
    process.on(signal, () => {
      remove();
      process.exit(130);
    });
  }
}

// Builds the wanted diff cases and writes each text to a file for the tools and the children.
function prepareDiffCases(ctx, dir, all = false) {
  // A case marked onlyWhenNamed (d9, fetched and slow) runs only when --only names it.
  const names = DIFF_CASES.filter((c) =>
    c.onlyWhenNamed
      ? ctx.options.only.has(c.name)
      : all || ctx.wanted('diff', c.name) || ctx.wanted('memory', c.name),
  ).map((c) => c.name);
  if (names.length === 0) return [];
  ctx.progress('reading the source corpus');
  const cases = buildDiffCases(loadCorpus(), names);
  for (const subject of cases) {
    writeCaseFiles(subject, dir);
    // The tools' baseline: the old text against an identical copy of itself.
    subject.sameFile = path.join(dir, `${subject.name}.same`);
    if (!ctx.options.writeCases) fs.copyFileSync(subject.oldFile, subject.sameFile);
    subject.tableFits = tableFits(subject.oldText, subject.newText);
    subject.peerTimeoutMs = ctx.options.peerTimeoutMs;
  }
  return cases;
}

// Builds the wanted worst cases and writes each text to a file for diff --minimal.
function prepareWorstCases(ctx, dir) {
  const names = WORST_CASES.filter((c) => ctx.wanted('worst', c.name)).map((c) => c.name);
  if (names.length === 0) return [];
  ctx.progress('building the worst cases');
  const cases = buildWorstCases(loadCorpus(), names);
  for (const subject of cases) writeCaseFiles(subject, dir);
  return cases;
}

// Writes a case's two texts to DIR/<case>.old and DIR/<case>.new, for the tools.
function writeCaseFiles(subject, dir) {
  fs.mkdirSync(dir, { recursive: true });
  subject.oldFile = path.join(dir, `${subject.name}.old`);
  subject.newFile = path.join(dir, `${subject.name}.new`);
  fs.writeFileSync(subject.oldFile, subject.oldText);
  fs.writeFileSync(subject.newFile, subject.newText);
}

// Makes list1 and list2 (scaled down for --quick) where some group needs them.
function buildTrees(ctx) {
  const plain = Math.round(100000 * ctx.options.treeScale);
  const skipping = Math.round(130000 * ctx.options.treeScale);
  const trees = [
    {
      name: 'list1',
      about: `${plain} files, nothing skipped`,
      build: (root) => buildPlainTree(root, plain, 101),
    },
    {
      name: 'list2',
      about: `${skipping} files, most under node_modules and dot folders`,
      build: (root) => buildSkippingTree(root, skipping, 202),
    },
    {
      // The hostile-size tree: built only when asked for by name (--only list3), since making
      // a million files takes minutes and several GiB of inodes.
      name: 'list3',
      about: `${Math.round(1000000 * ctx.options.treeScale)} files, nothing skipped`,
      build: (root) => buildPlainTree(root, Math.round(1000000 * ctx.options.treeScale), 303),
      onlyByName: true,
    },
  ];
  const needed = (tree) =>
    tree.onlyByName
      ? ctx.options.only.has(tree.name)
      : ctx.wanted('listing', tree.name) ||
        ctx.wanted('memory', tree.name) ||
        (tree.name === 'list1' && ctx.wanted('loop', 'loop'));
  return trees.filter(needed).map((tree) => {
    ctx.progress(`making ${tree.name} (${tree.about})`);
    const root = path.join(ctx.scratch, tree.name);
    tree.build(root);
    return { ...tree, root };
  });
}

function printHeader(ctx) {
  const cpus = os.cpus();
  const { options } = ctx;
  console.log(
    `quillbar_native benchmark: ${cpus.length} cores (${cpus[0]?.model.trim() ?? 'unknown'}), ` +
      `Node ${process.version}, ${process.platform}-${process.arch}; ` +
      `addon: ${loadAddon().source}; ${options.quick ? 'quick' : 'full'} run, ` +
      `${options.rounds} rounds`,
  );
}

function printSummary(ctx) {
  const missed = ctx.verdicts.filter((v) => !v.ok);
  console.log(`\ntargets: ${ctx.verdicts.length - missed.length} PASS, ${missed.length} MISS`);
  for (const miss of missed) console.log(`  MISS ${miss.label}`);
}

async function main() {
  const ctx = makeContext(parseOptions(process.argv.slice(2)));
  if (ctx.options.writeCases) {
    prepareDiffCases(ctx, ctx.options.writeCases, ctx.options.only.size === 0);
    prepareWorstCases(ctx, ctx.options.writeCases);
    console.log(`diff inputs written to ${ctx.options.writeCases}`);
    return;
  }
  printHeader(ctx);
  makeScratch(ctx);
  const cases = prepareDiffCases(ctx, path.join(ctx.scratch, 'cases'));
  const diffCases = cases.filter((c) => ctx.wanted('diff', c.name));
  if (diffCases.length > 0) await runDiffGroup(ctx, diffCases);
  const worstCases = prepareWorstCases(ctx, path.join(ctx.scratch, 'worst'));
  if (worstCases.length > 0) await runWorstGroup(ctx, worstCases);
  const trees = buildTrees(ctx);
  const listTrees = trees.filter((t) => ctx.wanted('listing', t.name));
  if (listTrees.length > 0) await runListGroup(ctx, listTrees);
  const inMemory = [...cases, ...trees].some((item) => ctx.wanted('memory', item.name));
  if (inMemory) await runMemoryGroup(ctx, cases, trees);
  const loopTree = trees.find((t) => t.name === 'list1');
  if (loopTree && ctx.wanted('loop', 'loop')) await runLoopGroup(ctx, loopTree);
  printSummary(ctx);
}

main().catch((error) => {
  // A crash of the harness itself is not a benchmark result: that one does fail.
  console.error(error);
  process.exitCode = 1;
});
