'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { addonPath, lines, runNodeAsync } = require('./support');

const { diffSnapshots } = require(addonPath);

const nine = lines('1', '2', '3', '4', '5', '6', '7', '8', '9');
const nineWith4b = lines('1', '2', '3', '4', '4b', '5', '6', '7', '8', '9');

test('renders changes with context, gap lines and the closing count', async (t) => {
  const cases = [
    ['both empty', '', '', undefined, '', 0, 0, false],
    ['identical', 'abc', 'abc', 1, '', 0, 0, false],
    ['all added', '', lines('a', 'b'), undefined, lines('+ a', '+ b', '2 added, 0 removed'), 2, 0, true],
    ['all removed', lines('a', 'b'), '', undefined, lines('- a', '- b', '0 added, 2 removed'), 0, 2, true],
    ['final line feed added', 'a', 'a\n', undefined, lines('  a', '+ ', '1 added, 0 removed'), 1, 0, true],
    ['context 1', nine, nineWith4b, 1, lines('…', '  4', '+ 4b', '  5', '…', '1 added, 0 removed'), 1, 0, true],
    ['default context', nine, nineWith4b, undefined,
      lines('…', '  2', '  3', '  4', '+ 4b', '  5', '  6', '  7', '…', '1 added, 0 removed'), 1, 0, true],
    ['context 0', lines('1', '2', '3'), lines('1', '2', 'X', '3'), 0, lines('…', '+ X', '…', '1 added, 0 removed'), 1, 0, true],
    ['changes at both ends, context 0', lines('1', '2', '3', '4', '5'), lines('0', '1', '2', '3', '4', '5', '6'), 0,
      lines('+ 0', '…', '+ 6', '2 added, 0 removed'), 2, 0, true],
    ['changes at both ends, context 2', lines('1', '2', '3', '4', '5'), lines('0', '1', '2', '3', '4', '5', '6'), 2,
      lines('+ 0', '  1', '  2', '…', '  4', '  5', '+ 6', '2 added, 0 removed'), 2, 0, true],
    ['list markers dropped', '- a', lines('- a', '  - b'), undefined, lines('  a', '+   b', '1 added, 0 removed'), 1, 0, true],
    ['null context means the default', nine, nineWith4b, null,
      lines('…', '  2', '  3', '  4', '+ 4b', '  5', '  6', '  7', '…', '1 added, 0 removed'), 1, 0, true],
    ['largest context shows everything', lines('1', '2', '3', '4', '5', '6', '7', '8', '9', '10'),
      lines('1', '2', '3', '4', '5', '6', '7', '8', '9', 'X'), 4294967295,
      lines('  1', '  2', '  3', '  4', '  5', '  6', '  7', '  8', '  9', '- 10', '+ X', '1 added, 1 removed'), 1, 1, true],
    ['one hidden line still makes a gap', lines('a', 'b', 'c', 'd', 'e'), lines('A', 'b', 'c', 'd', 'E'), 1,
      lines('- a', '+ A', '  b', '…', '  d', '- e', '+ E', '2 added, 2 removed'), 2, 2, true],
    ['touching windows join', lines('a', 'b', 'c', 'd'), lines('A', 'b', 'c', 'D'), 1,
      lines('- a', '+ A', '  b', '  c', '- d', '+ D', '2 added, 2 removed'), 2, 2, true],
    ['line ends differ', 'a\r\nb\r\nc', 'a\nb\nc', 0,
      lines('- a\r', '- b\r', '+ a', '+ b', '…', '2 added, 2 removed'), 2, 2, true],
    ['indent-only, hyphen-only and bare marker lines', 'x', lines('x', ' \t', '-', '- ', '-x', '\u00a0- y', '\u3000- z', 'a - b'), 0,
      lines('…', '+  \t', '+ -', '+ ', '+ -x', '+ \u00a0y', '+ \u3000z', '+ a - b', '7 added, 0 removed'), 7, 0, true],
    ['NaN context is 0', lines('a', 'b', 'c'), lines('a', 'X', 'c'), NaN, lines('…', '- b', '+ X', '…', '1 added, 1 removed'), 1, 1, true],
    ['fractional context is truncated', lines('a', 'b', 'c', 'd'), lines('a', 'b', 'c', 'X'), 1.5,
      lines('…', '  c', '- d', '+ X', '1 added, 1 removed'), 1, 1, true],
    ['-1 wraps to the largest context', lines('a', 'b', 'c'), lines('a', 'X', 'c'), -1,
      lines('  a', '- b', '+ X', '  c', '1 added, 1 removed'), 1, 1, true],
    ['U+0085 is no indent', 'x', lines('x', '\u0085- y'), 0, lines('…', '+ \u0085- y', '1 added, 0 removed'), 1, 0, true],
  ];
  for (const [name, oldText, newText, context, text, added, removed, changed] of cases) {
    await t.test(name, () => {
      const result = context === undefined
        ? diffSnapshots(oldText, newText)
        : diffSnapshots(oldText, newText, context);
      assert.deepEqual(result, { text, added, removed, changed });
    });
  }
});

test('the result is a plain object with its fields in order', () => {
  const result = diffSnapshots('a', 'b');
  assert.deepEqual(Object.keys(result), ['text', 'added', 'removed', 'changed']);
  assert.equal(Object.getPrototypeOf(result), Object.prototype);
});

test('arguments after the third are ignored', () => {
  assert.deepEqual(diffSnapshots('a', 'b', 0, 'extra', {}), diffSnapshots('a', 'b', 0));
});

test('CR LF against LF changes every carriage-return line', () => {
  const crlf = Array.from({ length: 50 }, (_, i) => `line ${i}`).join('\r\n');
  const lf = crlf.replaceAll('\r\n', '\n');
  const result = diffSnapshots(crlf, lf, 0);
  assert.equal(result.removed, 49);
  assert.equal(result.added, 49);
});

test('lone surrogates are read as U+FFFD, astral characters as themselves', () => {
  assert.deepEqual(diffSnapshots('a\n\ud800', 'a\n\udc00'), { text: '', added: 0, removed: 0, changed: false });
  const result = diffSnapshots('a\n\ud800\n😀', 'a\nb\n😀', 0);
  assert.equal(result.text, lines('…', '- \ufffd', '+ b', '…', '1 added, 1 removed'));
});

test('equal strings are identical texts however they were built', async (t) => {
  const unit = 'const a = 1;\n\u00e9t\u00e9\n';
  const flat = unit.repeat(500);
  const cases = [
    ['one string twice', flat, flat, false],
    ['a concatenation against a flat string', unit.repeat(499) + unit, flat, false],
    ['two concatenations', unit.repeat(250) + unit.repeat(250), unit.repeat(100) + unit.repeat(400), false],
    ['a slice against a flat string', ('x' + flat).slice(1), flat, false],
    ['equal lengths, last line differs', flat.slice(0, -2) + 'X\n', flat, true],
  ];
  for (const [name, oldText, newText, changed] of cases) {
    await t.test(name, () => {
      const result = diffSnapshots(oldText, newText, 0);
      assert.equal(result.changed, changed);
      assert.equal(result.added + result.removed, changed ? 2 : 0);
    });
  }
});

test('contexts wrap modulo 2^32, and non-finite ones are 0', async (t) => {
  const oldText = lines('a', 'b', 'c', 'd', 'e');
  const newText = lines('a', 'b', 'X', 'd', 'e');
  const shown = {
    0: lines('…', '- c', '+ X', '…', '1 added, 1 removed'),
    1: lines('…', '  b', '- c', '+ X', '  d', '…', '1 added, 1 removed'),
    all: lines('  a', '  b', '- c', '+ X', '  d', '  e', '1 added, 1 removed'),
  };
  const cases = [
    ['2^32 + 1', 2 ** 32 + 1, 1],
    ['2^32', 2 ** 32, 0],
    ['2^33', 2 ** 33, 0],
    ['1 - 2^32', 1 - 2 ** 32, 1],
    ['1e20, which is 1661992960', 1e20, 'all'],
    ['Infinity', Infinity, 0],
    ['-Infinity', -Infinity, 0],
  ];
  for (const [name, context, expected] of cases) {
    await t.test(name, () => assert.equal(diffSnapshots(oldText, newText, context).text, shown[expected]));
  }
});

const describe = (value) => `Failed to convert JavaScript value \`${value}\` into a string`;

test('non-string snapshots throw StringExpected with a description of the value', async (t) => {
  const cyclicFree = { a: [1, 'x'], b: null };
  function load() {}
  const anonymous = [() => {}][0];
  const cases = [
    ['undefined', undefined, 'Undefined'],
    ['null', null, 'Null'],
    ['integer', 42, 'Number 42 '],
    ['fraction', -1.5, 'Number -1.5 '],
    ['NaN', NaN, 'Number NaN '],
    ['boolean', true, 'Boolean true '],
    ['BigInt', 5n, 'BigInt 5 '],
    ['empty object', {}, 'Object {}'],
    ['array', [1, 2], 'Object [1,2]'],
    ['nested object', cyclicFree, 'Object {"a":[1,"x"],"b":null}'],
    ['String wrapper', new String('hi'), 'Object "hi"'],
    ['named function', load, 'function load(..) '],
    ['anonymous function', anonymous, 'function anonymous(..) '],
    ['symbol', Symbol('s'), 'Symbol'],
  ];
  for (const [name, value, description] of cases) {
    await t.test(name, () => {
      const expected = { code: 'StringExpected', message: describe(description) };
      assert.throws(() => diffSnapshots(value, 'x'), expected);
      assert.throws(() => diffSnapshots('x', value), expected);
      assert.throws(() => diffSnapshots(value, value), expected);
    });
  }
});

test('errors made from a status are Error instances with a code', () => {
  let caught;
  try { diffSnapshots(1, 2); } catch (error) { caught = error; }
  assert.ok(caught instanceof Error);
  assert.equal(caught.code, 'StringExpected');
  assert.equal(caught.message, describe('Number 1 '));
});

test('a missing argument and only one argument fail on the first missing string', () => {
  assert.throws(() => diffSnapshots(), { code: 'StringExpected', message: describe('Undefined') });
  assert.throws(() => diffSnapshots('a'), { code: 'StringExpected', message: describe('Undefined') });
});

test('the second snapshot is not looked at when the first fails', () => {
  const second = { toJSON() { throw new Error('must not be described'); } };
  assert.throws(() => diffSnapshots(1, second), { code: 'StringExpected', message: describe('Number 1 ') });
});

test('an exception raised while describing the value is thrown unchanged', () => {
  const cyclic = {};
  cyclic.self = cyclic;
  let caught;
  try { diffSnapshots(cyclic, 'x'); } catch (error) { caught = error; }
  assert.ok(caught instanceof TypeError);
  assert.equal(caught.code, undefined);
  assert.match(caught.message, /circular/i);

  const thrown = new RangeError('from toJSON');
  assert.throws(() => diffSnapshots({ toJSON() { throw thrown; } }, 'x'), (error) => error === thrown);
});

test('a thrown primitive cannot be referenced under Node-API 8 and reports that failure', () => {
  assert.throws(() => diffSnapshots({ toJSON() { throw 'plain text'; } }, 'x'),
    { code: 'InvalidArg', message: 'Create Error reference failed' });
});

test('a thrown non-error object or Symbol becomes a GenericFailure carrying its string form', () => {
  const cases = [
    ['object', { toString: () => 'custom failure' }, 'custom failure'],
    // ToString refuses a Symbol; its own exception must not replace the one thrown.
    ['symbol', Symbol('from toJSON'), 'Symbol(from toJSON)'],
    ['object whose toString throws', { toString() { throw new Error('second'); } }, ''],
  ];
  for (const [label, thrown, message] of cases) {
    assert.throws(() => diffSnapshots({ toJSON() { throw thrown; } }, 'x'),
      (error) => error instanceof Error && error.code === 'GenericFailure' && error.message === message, label);
  }
});

test('toJSON returning undefined gives StringExpected with an empty message', () => {
  assert.throws(() => diffSnapshots({ toJSON() { return undefined; } }, 'x'), { code: 'StringExpected', message: '' });
});

// The description that a value's text gets: whole up to 256 UTF-8 bytes, else cut at a
// character boundary within them and ended with an ellipsis.
function cut(text) {
  const bytes = Buffer.from(text);
  if (bytes.length <= 256) return text;
  let end = 256;
  while ((bytes[end] & 0xc0) === 0x80) end -= 1;
  return `${bytes.subarray(0, end).toString()}\u2026`;
}
const messageOf = (value) => {
  try {
    diffSnapshots(value, 'x');
  } catch (error) {
    return error.message;
  }
  return 'no error';
};

test('descriptions are JSON.stringify up to the limit and its cut prefix beyond', async (t) => {
  const nested = { a: [1, new Number(2), new String('s'), new Boolean(false)], b: undefined, c() {}, d: Symbol('x') };
  const withToJSON = { when: new Date(0), list: [{ toJSON: (key) => `item ${key}` }, undefined, () => {}] };
  const withHoles = new Array(200);
  withHoles[7] = 'seven';
  const cases = [
    ['small Buffer', Buffer.from('hi')],
    ['Buffer inside an object', { name: 'file', data: Buffer.alloc(100_000, 1) }],
    ['small typed array with a named property', Object.assign(new Int8Array(2), { extra: true })],
    ['typed array at the length limit', new Uint16Array(256).fill(65535)],
    ['object at the key limit', Object.fromEntries(Array.from({ length: 256 }, (_, i) => [`k${i}`, i]))],
    ['long string property', { text: 'x'.repeat(100_000) }],
    ['long key', { ['k'.repeat(1000)]: 1 }],
    ['string needing escapes', { text: '"\\\n\u0001'.repeat(100) }],
    ['multibyte characters at the cut', { text: '\u00e9\u4e2d\ud83d\ude00'.repeat(40) }],
    ['wrappers, skipped members', nested],
    ['toJSON with its key, holes', withToJSON],
    ['sparse array', withHoles],
    // Too long for JSON.stringify itself, so its start stands in for it.
    ['huge sparse array', new Array(1e9), new Array(100)],
    ['non-finite numbers', [NaN, Infinity, -0, 1e21, 5e-7]],
    ['text of 255 bytes', 'y'.repeat(253).split('')],
    ['text of exactly 256 bytes', { t: 'z'.repeat(248) }],
    ['text of 257 bytes', { t: 'z'.repeat(249) }],
    ['deep nesting', JSON.parse(`${'['.repeat(300)}${']'.repeat(300)}`)],
  ];
  for (const [name, value, same = value] of cases) {
    await t.test(name, () => {
      assert.equal(messageOf(value), describe(`Object ${cut(JSON.stringify(same))}`));
    });
  }
});

test('descriptions match the cut JSON.stringify on random values', () => {
  let seed = 12345;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const leaf = () => [null, true, random(1000) - 500, `s${'\u00e9'.repeat(random(4))}${random(99)}`, undefined,
    'q"\\'.repeat(random(60)), Buffer.from('ab'), new Uint8Array(random(5))][random(8)];
  const make = (depth) => {
    if (depth === 0 || random(3) === 0) return leaf();
    const count = random(12);
    if (random(2) === 0) return Array.from({ length: count }, () => make(depth - 1));
    const object = {};
    for (let i = 0; i < count; ++i) object[random(3) === 0 ? String(random(20)) : `k${random(50)}`] = make(depth - 1);
    return object;
  };
  for (let i = 0; i < 400; ++i) {
    const value = make(4);
    if (typeof value !== 'object' || value === null) continue;
    assert.equal(messageOf(value), describe(`Object ${cut(JSON.stringify(value))}`), JSON.stringify(value));
  }
});

test('long function names are cut too', () => {
  const named = Object.defineProperty(function f() {}, 'name', { value: 'n'.repeat(300) });
  assert.equal(messageOf(named), describe(`function ${'n'.repeat(256)}\u2026(..) `));
});

// Where the host offers no Proxy test (Node before 20.16), a Proxy is walked like its target.
const proxySkip = typeof process.getBuiltinModule !== 'function' && 'this Node cannot tell a Proxy apart';

test('costly values are described by kind and size, running none of their code', async (t) => {
  const trap = () => { throw new Error('a trap ran'); };
  const traps = { get: trap, ownKeys: trap, getOwnPropertyDescriptor: trap, has: trap, getPrototypeOf: trap };
  const throwing = (count) => Object.defineProperties({}, Object.fromEntries(Array.from({ length: count },
    (_, i) => [`k${i}`, { enumerable: true, get: trap }])));
  const cases = [
    ['Buffer past the limit', Buffer.alloc(1000, 7), 'Buffer(1000)'],
    ['typed array past the limit', new Uint16Array(257), 'Uint16Array(257)'],
    ['typed array subclass', new (class Samples extends Float64Array {})(300), 'Float64Array(300)'],
    ['object past the key limit, getters and toJSON unread', Object.assign(throwing(256), { toJSON: trap }), 'Object with 257 keys'],
    ['BigInt past 13 words', 10n ** 300n, 'BigInt of 997 bits'],
    ['negative BigInt', -(2n ** 832n), 'BigInt of 833 bits'],
    ['BigInt of 13 words keeps its digits', 2n ** 832n - 1n, `BigInt ${2n ** 832n - 1n} `],
    ['Proxy', new Proxy({}, traps), 'Proxy', proxySkip],
    ['revoked Proxy', (() => { const { proxy, revoke } = Proxy.revocable({}, {}); revoke(); return proxy; })(), 'Proxy', proxySkip],
    ['Proxy inside an object', { a: 1, p: new Proxy([1], traps) }, 'Object {"a":1,"p":Proxy\u2026', proxySkip],
    ['object with many keys inside an array', [true, throwing(300)], 'Object [true,Object with 300 keys\u2026'],
  ];
  for (const [name, value, description, skip = false] of cases) {
    await t.test(name, { skip }, () => {
      assert.throws(() => diffSnapshots(value, 'x'), { code: 'StringExpected', message: describe(description) });
    });
  }
});

test("the caller's code runs once per refusal", async (t) => {
  let calls = [];
  const counted = (name, value) => ({ enumerable: true, get() { calls.push(name); return value; } });
  const small = Object.defineProperties({}, { a: counted('a', 1), b: counted('b', { toJSON() { calls.push('toJSON'); return 2; } }) });
  const long = Object.defineProperties({}, { a: counted('a', 'x'.repeat(1000)), b: counted('b', 3) });
  const cyclic = Object.defineProperties({}, { self: { enumerable: true, get() { calls.push('self'); return cyclic; } } });
  const cases = [
    ['a value whose text fits', small, ['a', 'b', 'toJSON'], /`Object \{"a":1,"b":2\}`/],
    ['a value whose text is cut', long, ['a', 'b'], /`Object \{"a":"x+\u2026`/],
    ['a cyclic value', cyclic, ['self'], null],
  ];
  for (const [name, value, expected, message] of cases) {
    await t.test(name, () => {
      calls = [];
      assert.throws(() => diffSnapshots(value, 'x'), (error) => (message ? message.test(error.message) : error instanceof TypeError));
      assert.deepEqual(calls, expected);
    });
  }
  await t.test('a Proxy whose text fits', { skip: typeof process.getBuiltinModule === 'function' && 'this Node describes a Proxy by its kind' }, () => {
    calls = [];
    const proxy = new Proxy({ a: 1 }, { ownKeys(target) { calls.push('ownKeys'); return Reflect.ownKeys(target); } });
    assert.throws(() => diffSnapshots(proxy, 'x'), { message: describe('Object {"a":1}') });
    assert.deepEqual(calls, ['ownKeys']);
  });
});

// Values whose refusal once took seconds and gigabytes, some also where code generation from
// strings is disallowed. Each runs in its own process, all at once, with a capped heap, and
// reports how far the refusal raised the peak resident size.
test('refusing costly values takes bounded memory, with or without code generation', async (t) => {
  const noCodeGeneration = ['--disallow-code-generation-from-strings'];
  const rows = [
    ['Proxy of a 4 MiB Uint8Array', 'new Proxy(new Uint8Array(4 << 20), {})', 'Proxy', proxySkip],
    ['Proxy of a 4 MiB Uint8Array', 'new Proxy(new Uint8Array(4 << 20), {})', 'Proxy', proxySkip, noCodeGeneration],
    ['Proxy of a 16 MiB Uint8Array', 'new Proxy(new Uint8Array(16 << 20), {})', 'Proxy', proxySkip],
    ['Proxy of a 64 MiB Uint8Array', 'new Proxy(new Uint8Array(64 << 20), {})', 'Proxy', proxySkip],
    ['Proxy of 2M keys', 'new Proxy(manyKeys(2e6), {})', 'Proxy', proxySkip],
    ['plain object of 4M keys', 'manyKeys(4e6)', 'Object with 4000000 keys'],
    ['BigInt of 2^26 bits', '1n << (2n ** 26n - 1n)', 'BigInt of 67108864 bits'],
    ['64 MiB Buffer', 'Buffer.alloc(64 << 20, 0x61)', 'Buffer(67108864)'],
    ['64 MiB Buffer', 'Buffer.alloc(64 << 20, 0x61)', 'Buffer(67108864)', false, noCodeGeneration],
    ['64 MiB Buffer inside an object', '({ data: Buffer.alloc(64 << 20, 0x61) })',
      `Object ${cut(JSON.stringify({ data: Buffer.alloc(300, 0x61) }))}`, false, noCodeGeneration],
  ];
  const runs = rows.map(([, make, , skip, flags = []]) => !skip && runNodeAsync(`
    const { diffSnapshots } = require(${JSON.stringify(addonPath)});
    const manyKeys = (n) => { const o = {}; for (let i = 0; i < n; ++i) o['k' + i] = i; return o; };
    const value = ${make};
    const before = process.resourceUsage().maxRSS;
    try { diffSnapshots(value, 'x'); } catch (error) {
      const raised = (process.resourceUsage().maxRSS - before) * 1024;
      console.log(JSON.stringify({ code: error.code, message: error.message, raised }));
    }
  `, { flags: ['--max-old-space-size=512', ...flags], timeout: 300_000 }));
  for (const [index, [name, , description, skip, flags]] of rows.entries()) {
    await t.test(`${name}${flags ? ' without code generation' : ''}`, { skip }, async () => {
      const result = await runs[index];
      assert.equal(result.status, 0, result.stderr);
      const { code, message, raised } = JSON.parse(result.stdout);
      assert.deepEqual({ code, message }, { code: 'StringExpected', message: describe(description) });
      assert.ok(raised < 256 * 1024 * 1024, `the refusal raised the peak resident size by ${raised} bytes`);
    });
  }
});

test('a context of the wrong kind throws NumberExpected, even for identical texts', async (t) => {
  const cases = [
    ['string', '5', 'String'],
    ['boolean', false, 'Boolean'],
    ['object', {}, 'Object'],
    ['BigInt', 5n, 'BigInt'],
    ['symbol', Symbol('c'), 'Symbol'],
    ['function', () => 1, 'Function'],
  ];
  for (const [name, value, kind] of cases) {
    await t.test(name, () => {
      const expected = {
        code: 'NumberExpected',
        message: `Failed to convert a value of kind ${kind} into an unsigned 32-bit integer`,
      };
      assert.throws(() => diffSnapshots('a', 'a', value), expected);
      assert.throws(() => diffSnapshots('a', 'b', value), expected);
    });
  }
});

test('large inputs: a 100 MB snapshot with one changed line', () => {
  const line = 'const value = computeSomething(alpha, beta, gamma); // padding text\n';
  const count = Math.ceil(100e6 / line.length);
  const before = line.repeat(count);
  const middle = Math.floor(count / 2) * line.length;
  const after = `${before.slice(0, middle)}changed line\n${before.slice(middle + line.length)}`;
  const result = diffSnapshots(before, after);
  assert.equal(result.added, 1);
  assert.equal(result.removed, 1);
  assert.equal(result.text.split('\n').length, 1 + 3 + 2 + 3 + 1 + 1);
});

test('large inputs: two wholly different texts beyond the table limit finish', () => {
  const before = Array.from({ length: 3000 }, (_, i) => `old ${i}`).join('\n');
  const after = Array.from({ length: 3000 }, (_, i) => `new ${i}`).join('\n');
  const result = diffSnapshots(before, after, 0);
  assert.equal(result.added, 3000);
  assert.equal(result.removed, 3000);
  assert.ok(result.text.startsWith('- old 0\n- old 1\n'));
  assert.ok(result.text.endsWith('+ new 2999\n3000 added, 3000 removed'));
});

test('large inputs: interleaved differences beyond the table limit stay minimal', () => {
  const before = [];
  const after = [];
  for (let i = 0; i < 4000; i++) {
    before.push(i % 3 === 0 ? `drop ${i}` : `keep ${i}`);
    after.push(i % 5 === 0 ? `add ${i}` : `keep ${i}`);
  }
  const keptBoth = before.filter((line) => after.includes(line)).length;
  const result = diffSnapshots(before.join('\n'), after.join('\n'), 1);
  assert.equal(result.removed, 4000 - keptBoth);
  assert.equal(result.added, 4000 - keptBoth);
});
