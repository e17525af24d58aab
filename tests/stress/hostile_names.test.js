'use strict';
// Hostile input to listProjectFiles: names with every byte a POSIX file name can hold, a
// directory of 10,000 entries, names of the longest length and paths beyond PATH_MAX, and
// root strings that no file system accepts. Each gives a defined listing, never a rejection.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { runNode } = require('../js/support');
const { addonPath, makeTree } = require('./harness');

const { listProjectFiles } = require(addonPath);

// Byte-string names of any encoding, NAME_MAX 255 and PATH_MAX 4,096 as on Linux file systems.
const linuxOnly = { skip: process.platform !== 'linux' && 'needs Linux file name rules' };
const decoder = new TextDecoder();
// NAME_MAX of Linux and most POSIX file systems, in bytes.
const NAME_MAX = 255;

// Every byte but NUL and '/' as a one-byte name ('.' alone cannot be made), and longer
// sequences: invalid UTF-8 of every kind next to valid multi-byte characters.
function hostileNames() {
  const names = [];
  for (let byte = 0x01; byte <= 0xff; byte++) if (byte !== 0x2f && byte !== 0x2e) names.push(Buffer.from([byte]));
  const sequences = [
    [0x2e, 0x2e, 0x2e], [0x2e, 0x0a], [0x5c, 0x5c], [0x0a, 0x0d, 0x09], [0x7f, 0x20],
    [0xc0, 0xaf], [0xc1, 0xbf], [0xe0, 0x80, 0xaf], [0xf0, 0x80, 0x80, 0xaf],  // overlong
    [0xed, 0xa0, 0x80], [0xed, 0xbf, 0xbf], [0xed, 0xa0, 0xbd, 0xed, 0xb8, 0x80],  // surrogates
    [0xf4, 0x90, 0x80, 0x80], [0xf8, 0x88, 0x80, 0x80, 0x80], [0xfe, 0xff], [0xff, 0xfe, 0x41],
    [0xe2, 0x82], [0xf0, 0x9f, 0x98], [0x80, 0x80, 0x80], [0xc2, 0x41], [0x41, 0xe2, 0x82, 0xac, 0xe2],  // cut short
    [0xef, 0xbf, 0xbd], [0xf0, 0x9f, 0x98, 0x80], [0xef, 0xbc, 0xa1], [0xc3, 0xa9, 0xcc, 0x81],  // valid
  ];
  for (const sequence of sequences) names.push(Buffer.from(sequence));
  names.push(Buffer.alloc(NAME_MAX, 0xff));
  names.push(Buffer.concat([Buffer.from('😀'.repeat(63)), Buffer.from([0xe2, 0x82, 0x41])]));
  return names;
}

// A path as bytes: `root`, then each part (a string or raw bytes) after a separator.
const bytePath = (root, ...parts) => Buffer.concat([Buffer.from(root), ...parts.flatMap((part) => [Buffer.from(path.sep), Buffer.from(part)])]);

test('names with every byte value are listed as TextDecoder decodes them', { ...linuxOnly, timeout: 60_000 }, async () => {
  const tree = makeTree(['files/', 'dirs/']);
  try {
    const names = hostileNames();
    const expected = [];
    for (const name of names) {
      fs.writeFileSync(bytePath(tree.root, 'files', name), 'x');
      fs.mkdirSync(bytePath(tree.root, 'dirs', name));
      fs.writeFileSync(bytePath(tree.root, 'dirs', name, 'f'), 'x');
      expected.push(`files${path.sep}${decoder.decode(name)}`);
      // A directory whose name starts with a dot is not entered.
      if (name[0] !== 0x2e) expected.push(`dirs${path.sep}${decoder.decode(name)}${path.sep}f`);
    }
    assert.equal(fs.readdirSync(path.join(tree.root, 'files')).length, names.length);
    assert.deepEqual(await listProjectFiles(tree.root), expected.sort());
  } finally {
    tree.remove();
  }
});

test('a directory of 10,000 entries, files and directories mixed', { timeout: 60_000 }, async () => {
  const prefixes = ['', 'A', 'a', 'é', '😀', '\uFF21', '_', '~', '.', ' '];
  // Every fifth entry is a directory holding one file, so the walk recurses between reads of
  // the big directory.
  const entries = Array.from({ length: 10_000 }, (_, i) => ({ name: `${prefixes[i % prefixes.length]}entry-${i}`, dir: i % 5 === 4 }));
  const tree = makeTree(entries.map(({ name, dir }) => (dir ? `big/${name}/inner` : `big/${name}`)));
  try {
    assert.equal(fs.readdirSync(path.join(tree.root, 'big')).length, 10_000);
    const expected = entries
      .filter(({ name, dir }) => !(dir && name.startsWith('.')))
      .map(({ name, dir }) => `big${path.sep}${name}${dir ? `${path.sep}inner` : ''}`)
      .sort();
    const lists = await Promise.all([listProjectFiles(tree.root), listProjectFiles(path.join(tree.root, 'big'))]);
    assert.deepEqual(lists[0], expected);
    assert.deepEqual(lists[1], expected.map((entry) => entry.slice(4)));
  } finally {
    tree.remove();
  }
});

test('names of the longest length nested beyond PATH_MAX are still walked', { ...linuxOnly, timeout: 60_000 }, async () => {
  const LEVELS = 24;  // 24 names of 256 bytes with separators: about 6 KB, above Linux's 4,096
  const tree = makeTree(['top/']);
  const levelName = (level) => `${String(level).padStart(2, '0')}${'n'.repeat(NAME_MAX - 2)}`;
  try {
    // Node's fs takes whole paths, which stop working past PATH_MAX: build by changing directory.
    const made = runNode(`
      const fs = require('node:fs');
      process.chdir(${JSON.stringify(path.join(tree.root, 'top'))});
      for (let level = 1; level <= ${LEVELS}; level++) {
        const name = String(level).padStart(2, '0') + 'n'.repeat(${NAME_MAX - 2});
        fs.mkdirSync(name);
        process.chdir(name);
        fs.writeFileSync('x', '');
      }`);
    assert.equal(made.status, 0, made.stderr);
    const expected = [];
    let prefix = '';
    for (let level = 1; level <= LEVELS; level++) {
      prefix += `${levelName(level)}${path.sep}`;
      expected.push(`${prefix}x`);
    }
    const list = await listProjectFiles(path.join(tree.root, 'top'));
    assert.deepEqual(list, expected.sort());
    assert.ok(Math.max(...list.map((entry) => Buffer.byteLength(entry))) > 4096);
  } finally {
    // rm walks with descriptors, so it removes what fs.rmSync could not reach by path.
    spawnSync('rm', ['-rf', tree.root]);
  }
});

test('root strings that no file system accepts reject, lone surrogates read as U+FFFD', { timeout: 60_000 }, async () => {
  const tree = makeTree(['\uFFFD/f', '\uFFFD\uFFFD/g', 'plain/h']);
  try {
    const tooLong = { code: 'ENAMETOOLONG', syscall: 'scandir' };
    const roots = [
      ['300 MB root', 'r'.repeat(300_000_000), tooLong],
      ['one name too long', path.join(tree.root, 'n'.repeat(NAME_MAX + 1)), tooLong],
      // path.join would drop the './' steps, which make the text longer than PATH_MAX.
      ['path beyond PATH_MAX', `${tree.root}${path.sep}${'./'.repeat(3000)}plain`, tooLong],
      ['lone high surrogate', path.join(tree.root, '\uD800'), ['f']],
      ['reversed pair', path.join(tree.root, '\uDC00\uD83D'), ['g']],
      ['valid path for comparison', path.join(tree.root, 'plain'), ['h']],
    ];
    for (const [name, root, expected] of roots) {
      if (Array.isArray(expected)) assert.deepEqual(await listProjectFiles(root), expected, name);
      else await assert.rejects(listProjectFiles(root), expected, name);
    }
  } finally {
    tree.remove();
  }
});
