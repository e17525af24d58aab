'use strict';
// Builds the diff inputs from real source text: the JavaScript and C sources that exist after an
// install, read in sorted path order, with edits placed by a seeded generator. The same machine
// and the same node_modules always give the same texts; every text ends with a line feed.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { COLLIDING_CASE } = require('./colliding_lines');

const REPO_ROOT = path.join(__dirname, '..');
const SOURCE_ROOTS = [path.join(REPO_ROOT, 'node_modules'), '/usr/include'];
const SOURCE_EXTENSIONS = new Set(['.js', '.c', '.h', '.cc']);
// Files with longer lines are minified bundles, not text that a person edits.
const MAX_SOURCE_LINE = 1000;
// d7 is the largest input: one million lines.
const CORPUS_LINES = 1_000_000;

// mulberry32: a tiny 32-bit generator, plenty for placing edits reproducibly.
function makeRng(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.int = (bound) => Math.floor(next() * bound);
  return next;
}

// Source files below `root` in sorted order, depth first; unreadable folders are skipped.
function* sourceFiles(root) {
  let entries;
  try {
    entries = fs.readdirSync(root, { withFileTypes: true });
  } catch {
    return;
  }
  entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const entry of entries) {
    const full = path.join(root, entry.name);
    if (entry.isDirectory()) yield* sourceFiles(full);
    else if (entry.isFile() && SOURCE_EXTENSIONS.has(path.extname(entry.name))) yield full;
  }
}

// Reads up to `wanted` lines of source text (carriage returns dropped), repeating the sources
// if the machine has fewer.
function loadCorpus(wanted = CORPUS_LINES) {
  const lines = [];
  for (const root of SOURCE_ROOTS) {
    for (const file of sourceFiles(root)) {
      const fileLines = fs.readFileSync(file, 'utf8').replace(/\r/g, '').split('\n');
      if (fileLines.some((line) => line.length > MAX_SOURCE_LINE)) continue;
      for (const line of fileLines) lines.push(line);
      if (lines.length >= wanted) return lines.slice(0, wanted);
    }
  }
  if (lines.length === 0) throw new Error('no source text found under ' + SOURCE_ROOTS.join(', '));
  const base = lines.length;
  for (let i = 0; lines.length < wanted; i++) lines.push(lines[i % base]);
  return lines;
}

// A window of `count` corpus lines starting at `start`, wrapping around the end.
function window(corpus, start, count) {
  const out = new Array(count);
  for (let i = 0; i < count; i++) out[i] = corpus[(start + i) % corpus.length];
  return out;
}

// Applies `count` edits at scattered positions: each replaces, inserts or deletes one to three
// lines. Edits sit at least four lines apart so that each stays a separate change.
function applyEdits(lines, count, rng, donor) {
  const spacing = Math.max(4, Math.floor(lines.length / (count + 1)));
  const positions = [];
  for (let k = 0; k < count; k++) {
    const slotStart = k * spacing + 2;
    positions.push(Math.min(lines.length - 1, slotStart + rng.int(Math.max(1, spacing - 4))));
  }
  const out = [];
  let cursor = 0;
  let donorAt = rng.int(donor.length);
  const donorLine = () => `${donor[donorAt++ % donor.length]} /* edit ${out.length} */`;
  for (const at of positions) {
    while (cursor < at) out.push(lines[cursor++]);
    const span = 1 + rng.int(3);
    const action = rng.int(3);
    if (action === 0) {
      for (let i = 0; i < span; i++) out.push(donorLine());
      cursor += span;
    } else if (action === 1) {
      for (let i = 0; i < span; i++) out.push(donorLine());
    } else {
      cursor += span;
    }
  }
  while (cursor < lines.length) out.push(lines[cursor++]);
  return out;
}

// `count` lines of which half are `lines`' own lines in a shuffled order and half come from
// `donor`, interleaved at random.
function shuffleHalf(lines, count, rng, donor) {
  const shared = lines.slice(0, Math.floor(count / 2));
  for (let i = shared.length - 1; i > 0; i--) {
    const j = rng.int(i + 1);
    [shared[i], shared[j]] = [shared[j], shared[i]];
  }
  const fresh = donor.slice(0, count - shared.length);
  const out = [];
  let s = 0;
  let f = 0;
  while (out.length < count) {
    const takeShared = f >= fresh.length || (s < shared.length && rng() < 0.5);
    out.push(takeShared ? shared[s++] : fresh[f++]);
  }
  return out;
}

const text = (lines, eol = '\n') => lines.join(eol) + eol;

// Every diff case: name, description and a builder of its two texts.
const DIFF_CASES = [
  { name: 'd1', about: '2,000 lines, 5 edits', build: (c, rng) => edited(c, rng, 0, 2000, 5) },
  {
    name: 'd2',
    about: '20,000 lines, 50 edits',
    build: (c, rng) => edited(c, rng, 2000, 20000, 50),
  },
  { name: 'd3', about: '200,000 lines, 1 edit', build: (c, rng) => edited(c, rng, 0, 200000, 1) },
  {
    name: 'd4',
    about: '200,000 lines, 2,000 edits',
    build: (c, rng) => edited(c, rng, 200000, 200000, 2000),
  },
  {
    name: 'd5',
    about: 'two unrelated 2,500-line files',
    build: (c) => [text(window(c, 0, 2500)), text(window(c, 600000, 2500))],
  },
  {
    name: 'd6',
    about: '10,000 lines, LF to CRLF',
    build: (c) => {
      const lines = window(c, 400000, 10000);
      return [text(lines), text(lines, '\r\n')];
    },
  },
  {
    name: 'd7',
    about: '1,000,000 identical lines',
    // Two joins give two separate strings with equal contents. A call may still answer from
    // the host's string equality (===) without copying either, and the Node-API floor does too.
    build: (c) => [text(window(c, 0, 1000000)), text(window(c, 0, 1000000))],
  },
  {
    name: 'd8',
    about: '2,800 vs 2,800, half shared, shuffled',
    build: (c, rng) => shuffled(c, rng, 2800),
  },
  {
    name: 't1',
    about: '2,895 vs 2,895 (table at its cell limit)',
    build: (c, rng) => shuffled(c, rng, 2895),
  },
  {
    // Two releases of one large file with about 1% of their lines in common: the Myers
    // search's worst kind of input. Fetched at set-up, so it runs only when named.
    name: 'd9',
    about: 'typescript.js 4.9.5 vs 5.9.3, about 1% in common',
    onlyWhenNamed: true,
    heavy: true,
    build: () => typescriptPair(),
  },
];

const TYPESCRIPT_VERSIONS = ['4.9.5', '5.9.3'];
const TYPESCRIPT_DIR = path.join(REPO_ROOT, 'build', 'bench-typescript');

// lib/typescript.js of one release, packed with npm into build/ on first use.
function typescriptFile(version) {
  const dir = path.join(TYPESCRIPT_DIR, version);
  const file = path.join(dir, 'package', 'lib', 'typescript.js');
  if (fs.existsSync(file)) return file;
  fs.mkdirSync(dir, { recursive: true });
  const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
  const packed = execFileSync(
    npm,
    ['pack', `typescript@${version}`, '--silent', '--pack-destination', dir],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], timeout: 120000 },
  ).trim().split('\n').pop();
  execFileSync('tar', ['-xzf', packed, 'package/lib/typescript.js'], { cwd: dir, stdio: 'ignore' });
  return file;
}

// The two texts of d9, or null when the packages cannot be fetched (offline).
function typescriptPair() {
  try {
    return TYPESCRIPT_VERSIONS.map((v) => fs.readFileSync(typescriptFile(v), 'utf8'));
  } catch {
    return null;
  }
}

function edited(corpus, rng, start, count, edits) {
  const lines = window(corpus, start, count);
  const donor = window(corpus, start + count + 100000, 20000);
  return [text(lines), text(applyEdits(lines, edits, rng, donor))];
}

function shuffled(corpus, rng, count) {
  const lines = window(corpus, 410000, count);
  const donor = window(corpus, 420000, count);
  let other = shuffleHalf(lines, count, rng, donor);
  // A shared first or last line would be stripped before the table and shrink it.
  while (other[0] === lines[0] || other[count - 1] === lines[count - 1]) {
    other = shuffleHalf(lines, count, rng, donor);
  }
  return [text(lines), text(other)];
}

// FNV-1a of a name: a fixed seed per case.
function seedOf(name) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < name.length; i++) hash = Math.imul(hash ^ name.charCodeAt(i), 0x01000193);
  return hash >>> 0;
}

// Builds the named cases (all when `names` is empty) as { name, about, oldText, newText }.
// A case whose texts cannot be had (d9 offline) is left out with a line on stderr.
function buildDiffCases(corpus, names) {
  const cases = [];
  for (const c of DIFF_CASES.filter((c) => names.length === 0 || names.includes(c.name))) {
    // Seeds depend on the case name only, so a filtered run builds the same texts.
    const rng = makeRng(seedOf(c.name));
    const texts = c.build(corpus, rng);
    if (!texts) {
      process.stderr.write(`  .. ${c.name} skipped: its texts could not be fetched (offline?)\n`);
      continue;
    }
    const [oldText, newText] = texts;
    cases.push({ name: c.name, about: c.about, heavy: Boolean(c.heavy), oldText, newText });
  }
  return cases;
}

// Lines for the worst-case rows, distinct from each other and shaped like a log's.
const logLine = (i) => `2024-05-01 12:00:00 INFO request ${i} served in ${i % 97} ms`;

// `count` lines drawn at random from `distinct` different lines.
function drawn(rng, count, distinct) {
  return Array.from({ length: count }, () => logLine(rng.int(distinct)));
}

// A random order of `lines` (Fisher-Yates).
function shuffledOrder(rng, lines) {
  const out = [...lines];
  for (let i = out.length - 1; i > 0; i--) {
    const j = rng.int(i + 1);
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

const WORST_SIDE = 200000;
const fewDistinct = (distinct) => ({
  name: `few${distinct}`,
  about: `${WORST_SIDE.toLocaleString('en-US')} lines a side, each one of ${distinct} distinct lines`,
  build: (c, rng) => [text(drawn(rng, WORST_SIDE, distinct)), text(drawn(rng, WORST_SIDE, distinct))],
});

// The classes of input that cost a minimal diff the most, each at 200,000 lines a side.
const WORST_CASES = [
  fewDistinct(2),
  fewDistinct(4),
  fewDistinct(16),
  fewDistinct(1000),
  {
    name: 'shuffled',
    about: 'two random orders of the same 200,000 distinct lines',
    build: (c, rng) => {
      const lines = Array.from({ length: WORST_SIDE }, (_, i) => logLine(i));
      return [text(shuffledOrder(rng, lines)), text(shuffledOrder(rng, lines))];
    },
  },
  {
    name: 'swapped',
    about: '200,000 lines of source against the same lines with their halves swapped',
    build: (c) => {
      const lines = window(c, 0, WORST_SIDE);
      const half = WORST_SIDE / 2;
      return [text(lines), text([...lines.slice(half), ...lines.slice(0, half)])];
    },
  },
  COLLIDING_CASE,
];

// Builds the named worst cases (all when `names` is empty) as { name, about, oldText, newText }.
function buildWorstCases(corpus, names) {
  return WORST_CASES.filter((c) => names.length === 0 || names.includes(c.name)).map((c) => {
    const [oldText, newText] = c.build(corpus, makeRng(seedOf(c.name)));
    return { name: c.name, about: c.about, oldText, newText };
  });
}

module.exports = { makeRng, loadCorpus, buildDiffCases, buildWorstCases, DIFF_CASES, WORST_CASES };
