'use strict';
// Hostile input to diffSnapshots: snapshots of hundreds of megabytes, lines of tens of
// megabytes, lone surrogates in both texts and a contextLines of every JavaScript kind. Each
// has a defined outcome, a result or the documented error; none may crash or hang.
const test = require('node:test');
const assert = require('node:assert/strict');
const { lines } = require('../js/support');
const { addonPath, runChild, cleanReport } = require('./harness');

const { diffSnapshots } = require(addonPath);

const MB = 1_000_000;
const LINE = 'x'.repeat(99);

// The outcomes that child/huge_text.js must print for each of its cases.
const hugeCases = [
  ['one 300 MB line changed: the result is too long for a string and throws', [
    { threw: { isError: true, code: 'GenericFailure', message: 'Failed to convert a native string into a JavaScript string' } },
  ]],
  ['3,000,000 lines: one changed, identical texts, one added in front', [
    { added: 1, removed: 1, changed: true, text: lines('…', `  ${LINE}`, `- ${LINE}`, `+ y${LINE.slice(1)}`, `  ${LINE}`, '…', '1 added, 1 removed') },
    { added: 0, removed: 0, changed: false, text: '' },
    { added: 1, removed: 0, changed: true, text: lines('+ new first line', `  ${LINE}`, `  ${LINE}`, '…', '1 added, 0 removed') },
  ]],
  ['300 MB all removed: a result text of 306 MB', [
    {
      added: 0, removed: 3_000_001, changed: true, length: 3_000_000 * 102 + 2 + 25,
      head: `- ${LINE}\n- ${LINE}\n- `,
      tail: `${`- ${LINE}\n`.repeat(3)}- \n0 added, 3000001 removed`.slice(-206),
    },
  ]],
  ['20,000,000 empty lines and one more', [
    { added: 1, removed: 1, changed: true, text: lines('…', '  ', '  ', '  ', '- ', '+ x', '1 added, 1 removed') },
  ]],
];
const hugeCaseNames = ['one-line', 'many-lines', 'all-removed', 'line-feeds'];

test('snapshots of hundreds of megabytes', { timeout: 240_000 }, async (t) => {
  for (const [index, [title, expected]] of hugeCases.entries()) {
    await t.test(title, async () => {
      const report = cleanReport(await runChild('huge_text.js', { name: hugeCaseNames[index] }));
      assert.deepEqual(report.outcomes, expected);
      assert.deepEqual(report.afterwards, { text: lines('…', '- b', '+ c', '1 added, 1 removed'), added: 1, removed: 1, changed: true });
      t.diagnostic(`${hugeCaseNames[index]}: rss ${report.rssMiB} MiB at the end`);
    });
  }
});

// Length of a longest common subsequence of two arrays, by the textbook table.
function lcsLength(a, b) {
  let previous = new Array(b.length + 1).fill(0);
  for (const item of a) {
    const row = [0];
    for (let j = 0; j < b.length; j++) row.push(item === b[j] ? previous[j] + 1 : Math.max(previous[j + 1], row[j]));
    previous = row;
  }
  return previous[b.length];
}

test('lines of tens of megabytes', { timeout: 60_000 }, async (t) => {
  const body = 'q'.repeat(20 * MB);
  const half = body.length / 2;
  const cases = [
    ['last byte differs', `${body}A`, `${body}B`],
    ['first byte differs', `A${body}`, `B${body}`],
    ['middle byte differs', `${body.slice(0, half)}A${body.slice(half)}`, `${body.slice(0, half)}B${body.slice(half)}`],
    ['one line is the other and one more byte', body, `${body}q`],
  ];
  for (const [name, oldLine, newLine] of cases) {
    await t.test(name, () => {
      const result = diffSnapshots(lines('top', oldLine, 'end'), lines('top', newLine, 'end'), 0);
      assert.equal(result.text, lines('…', `- ${oldLine}`, `+ ${newLine}`, '…', '1 added, 1 removed'));
      assert.deepEqual([result.added, result.removed, result.changed], [1, 1, true]);
    });
  }
  await t.test('long lines that share everything but their ends, moved around', () => {
    const variants = ['1', '2', '3', '4', '5', '6'].map((end) => `${body.slice(0, 8 * MB)}${end}`);
    const before = [variants[0], variants[1], variants[2], variants[3], variants[4]];
    const after = [variants[4], variants[1], variants[5], variants[3], variants[0], variants[2]];
    const result = diffSnapshots(before.join('\n'), after.join('\n'), 0);
    const common = lcsLength(before, after);
    assert.deepEqual([result.added, result.removed], [after.length - common, before.length - common]);
  });
});

// Each unpaired surrogate replaced by U+FFFD, as the conversion to UTF-8 reads it.
const wellFormed = (text) => text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
const hasLoneSurrogate = (text) => wellFormed(text) !== text;

// A seeded generator of integers below `limit` (Numerical Recipes' LCG constants).
function seededRandom(seed) {
  let state = seed;
  return (limit) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return (state >>> 8) % limit;
  };
}

// Pieces rich in lone surrogates, valid pairs, pair halves, list markers and line feeds.
const SURROGATE_PIECES = ['a', 'b', '- ', ' ', '\n', '\n', '\uD800', '\uDBFF', '\uDC00', '\uDFFF', '\uD83D\uDE00', '\uD83D', '\uDE00', 'é', '\uFFFD'];

// Two random texts of `pieces` pieces, one in six of them changed in the second, and a context.
function surrogateTexts(seed, pieces) {
  const random = seededRandom(seed);
  const piece = () => SURROGATE_PIECES[random(SURROGATE_PIECES.length)];
  const before = Array.from({ length: pieces }, piece);
  const after = before.map((old) => (random(6) === 0 ? piece() : old));
  return [before.join(''), after.join(''), random(4)];
}

// Two texts of `count` numbered lines with random pieces each; one line in 40 differs.
function surrogateLines(seed, count) {
  const random = seededRandom(seed);
  const pieces = () => Array.from({ length: 6 }, () => SURROGATE_PIECES[random(SURROGATE_PIECES.length)]).join('').replaceAll('\n', '');
  const before = Array.from({ length: count }, (_, i) => `${i}${pieces()}`);
  const after = before.map((line, i) => (random(40) === 0 ? `${i}${pieces()}` : line));
  return [before.join('\n'), after.join('\n')];
}

test('lone surrogates in both texts read as U+FFFD', { timeout: 60_000 }, async (t) => {
  await t.test('pairs split by a line feed or reversed are two lone surrogates', () => {
    const same = { text: '', added: 0, removed: 0, changed: false };
    assert.deepEqual(diffSnapshots('\uD83D\n\uDE00', '\uFFFD\n\uFFFD'), same);
    assert.deepEqual(diffSnapshots('\uDE00\uD83D', '\uFFFD\uFFFD'), same);
    assert.deepEqual(diffSnapshots('\uD83D\uDE00', '\uFFFD\uFFFD', 0), { text: lines('- \uD83D\uDE00', '+ \uFFFD\uFFFD', '1 added, 1 removed'), added: 1, removed: 1, changed: true });
  });
  await t.test('seeded random texts give the result of their well-formed forms', () => {
    for (let seed = 1; seed <= 400; seed++) {
      const [before, after, context] = surrogateTexts(seed, 60);
      const result = diffSnapshots(before, after, context);
      assert.deepEqual(result, diffSnapshots(wellFormed(before), wellFormed(after), context), `seed ${seed}`);
      assert.ok(!hasLoneSurrogate(result.text), `seed ${seed}`);
    }
  });
  await t.test('texts large enough for the linear-space path', () => {
    const [before, after] = surrogateLines(7, 40_000);
    const result = diffSnapshots(before, after, 2);
    assert.ok(result.added > 500 && hasLoneSurrogate(before) && hasLoneSurrogate(after));
    assert.deepEqual(result, diffSnapshots(wellFormed(before), wellFormed(after), 2));
  });
});

// Forty numbered lines, the twentieth changed to "X", and the text expected for a context.
const forty = Array.from({ length: 40 }, (_, i) => String(i + 1));
const fortyChanged = forty.map((line) => (line === '20' ? 'X' : line));
function expectedForContext(context) {
  const shown = [];
  if (context < 19) shown.push('…');
  for (let n = Math.max(1, 20 - context); n < 20; n++) shown.push(`  ${n}`);
  shown.push('- 20', '+ X');
  for (let n = 21; n <= Math.min(40, 20 + context); n++) shown.push(`  ${n}`);
  if (context < 20) shown.push('…');
  shown.push('1 added, 1 removed');
  return { text: shown.join('\n'), added: 1, removed: 1, changed: true };
}

test('a contextLines of every JavaScript kind', { timeout: 60_000 }, async (t) => {
  const call = (...context) => diffSnapshots(forty.join('\n'), fortyChanged.join('\n'), ...context);
  await t.test('numbers convert as ToUint32 does, undefined and null mean 3', () => {
    const numbers = [0, -0, 1, 2, 1.5, 2.999, 18, 19, 20, 21, -1, -1.5, -19, -(2 ** 31), 2 ** 31, 2 ** 32 - 1,
      2 ** 32, 2 ** 32 + 2, 2 ** 32 + 0.5, 2 ** 53, -(2 ** 53), 2 ** 53 + 2, 1e300, -1e300, Infinity, -Infinity,
      NaN, Number.MIN_VALUE, -Number.MIN_VALUE, Number.EPSILON, Number.MAX_VALUE];
    for (const number of numbers) assert.deepEqual(call(number), expectedForContext(number >>> 0), String(number));
    assert.deepEqual(call(), expectedForContext(3));
    assert.deepEqual(call(undefined), expectedForContext(3));
    assert.deepEqual(call(null), expectedForContext(3));
  });
  await t.test('other kinds throw NumberExpected without being converted', () => {
    let conversions = 0;
    const convertible = {
      valueOf() { conversions += 1; return 2; },
      [Symbol.toPrimitive]() { conversions += 1; return 2; },
    };
    const cases = [
      [true, 'Boolean'], [false, 'Boolean'], ['3', 'String'], ['', 'String'], [Symbol('three'), 'Symbol'],
      [3n, 'BigInt'], [-1n, 'BigInt'], [{}, 'Object'], [[3], 'Object'], [new Number(3), 'Object'],
      [convertible, 'Object'], [new Proxy({}, { get() { conversions += 1; return () => 2; } }), 'Object'],
      [new Date(0), 'Object'], [Object.create(null), 'Object'], [/3/, 'Object'], [new Uint32Array(1), 'Object'],
      [() => 3, 'Function'], [class Three {}, 'Function'], [Math.max, 'Function'],
    ];
    for (const [value, kind] of cases) {
      assert.throws(() => call(value), {
        code: 'NumberExpected',
        message: `Failed to convert a value of kind ${kind} into an unsigned 32-bit integer`,
      }, kind);
    }
    assert.equal(conversions, 0, 'no value was converted');
  });
});
