'use strict';
// Soak child, run with --expose-gc: rounds of diffSnapshots calls of mixed sizes, failing
// calls and listProjectFiles calls, with full collections between rounds. Prints one JSON line
// with the resident set size after every round; the parent judges the growth.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const config = JSON.parse(process.argv[2]);
const { diffSnapshots, listProjectFiles } = require(config.addonPath);

if (typeof global.gc !== 'function') throw new Error('run with --expose-gc');

// Lines like source code; `seed` varies the text so that pairs differ in places.
function makeText(lineCount, seed) {
  const out = new Array(lineCount);
  for (let i = 0; i < lineCount; i++) out[i] = `  const item${i} = compute(${(i * 7 + seed) % 1000}, "padding text");`;
  return out;
}

// Changes every `step`-th line of `lines` and inserts a line after every `2 * step`-th.
function mutate(lines, step) {
  const out = [];
  lines.forEach((line, i) => {
    out.push(i % step === 0 ? `${line} // edited` : line);
    if (i % (2 * step) === 0) out.push(`inserted ${i}`);
  });
  return out;
}

// Text pairs of every size class; the large ones go beyond the exact table and take the
// linear-space path, the wholly different one has no common lines at all.
function makePairs() {
  const pair = (lines, step) => [lines.join('\n'), mutate(lines, step).join('\n')];
  return [
    { name: 'tiny', repeat: 20_000, pair: ['a\nb', 'a\nc'] },
    { name: 'small', repeat: 300, pair: pair(makeText(30, 1), 7) },
    { name: 'medium', repeat: 40, pair: pair(makeText(2000, 2), 97) },
    { name: 'large', repeat: 6, pair: pair(makeText(60_000, 3), 2999) },
    { name: 'disjoint', repeat: 4, pair: [makeText(1500, 4).join('\n'), makeText(1500, 5).map((l) => `x${l}`).join('\n')] },
  ];
}

// A tree of `files` files with longish names in 25 directories.
function makeFixture(files) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-soak-'));
  for (let i = 0; i < files; i++) {
    const dir = path.join(root, `directory-${i % 25}`);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, `a-file-with-a-rather-long-name-${i}.txt`), '');
  }
  return root;
}

// A value whose description throws an error holding a 256 KB payload, written so that its
// pages are resident: if the module kept the thrown value referenced, each call would keep it.
function throwingArgument() {
  return {
    toJSON() {
      const error = new Error('described');
      error.payload = new Uint8Array(256 * 1024).fill(1);
      throw error;
    },
  };
}

function runDiffs(pairs, expected) {
  let context = 0;
  for (const { name, repeat, pair } of pairs) {
    for (let i = 0; i < repeat; i++) {
      const result = diffSnapshots(pair[0], pair[1], context++ % 5);
      if (result.added !== expected[name].added || result.removed !== expected[name].removed) {
        throw new Error(`${name}: counts changed between calls`);
      }
    }
  }
}

function runFailures() {
  for (let i = 0; i < config.failuresPerRound; i++) {
    try { diffSnapshots(throwingArgument(), 'x'); } catch (error) { if (!error.payload) throw error; }
    try { diffSnapshots('x', 'y', 'three'); } catch (error) { if (error.code !== 'NumberExpected') throw error; }
    try { listProjectFiles(42); } catch (error) { if (error.code !== 'StringExpected') throw error; }
  }
}

async function runListings(root, expectedLength) {
  for (let done = 0; done < config.listingsPerRound; done += config.listingsInFlight) {
    const lists = await Promise.all(Array.from({ length: config.listingsInFlight }, () => listProjectFiles(root)));
    for (const list of lists) if (list.length !== expectedLength) throw new Error('listing changed between calls');
  }
}

// Two full collections with a turn of the event loop between them, so that weak callbacks
// and finalizers of the first one have run before the second.
async function collect() {
  global.gc();
  await new Promise((resolve) => setImmediate(resolve));
  global.gc();
}

async function main() {
  const pairs = makePairs();
  const expected = Object.fromEntries(pairs.map(({ name, pair }) => [name, diffSnapshots(pair[0], pair[1])]));
  const root = makeFixture(config.files);
  const rss = [];
  let diffCalls = 0;
  let listCalls = 0;
  try {
    for (let round = 0; round < config.rounds; round++) {
      runDiffs(pairs, expected);
      runFailures();
      await runListings(root, config.files);
      diffCalls += pairs.reduce((sum, p) => sum + p.repeat, 0) + 2 * config.failuresPerRound;
      listCalls += config.listingsPerRound + config.failuresPerRound;
      await collect();
      rss.push(process.memoryUsage().rss);
    }
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
  const textBytes = Object.fromEntries(pairs.map(({ name, pair }) => [name, pair[0].length + pair[1].length]));
  process.stdout.write(`${JSON.stringify({ rss, diffCalls, listCalls, textBytes })}\n`);
}

main().catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exitCode = 1;
});
