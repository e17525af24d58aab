'use strict';
// How listProjectFiles reads its root: relative roots, long paths, and the Windows path forms.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { addonPath, caseSensitiveNames, makeTree } = require('./support');

const { listProjectFiles } = require(addonPath);

// Relative paths written with '/' as the listing reports them: joined by the platform's separator.
const native = (paths) => paths.map((p) => p.replaceAll('/', path.sep));

// Three nested folders with 100-character names: their files lie past MAX_PATH (260).
const LONG = ['a', 'b', 'c'].map((letter) => letter.repeat(100));
const LONG_FILE = [...LONG, 'deep.txt'].join('/');

test('relative roots are resolved against the current directory', async (t) => {
  const tree = makeTree(['top.txt', 'inner/sub/leaf.txt', 'inner/mid.txt']);
  const before = process.cwd();
  t.after(() => {
    process.chdir(before);
    tree.remove();
  });
  process.chdir(path.join(tree.root, 'inner'));
  const cases = [
    ['.', ['mid.txt', 'sub/leaf.txt']],
    ['..', ['inner/mid.txt', 'inner/sub/leaf.txt', 'top.txt']],
    ['sub', ['leaf.txt']],
    [path.join('..', 'inner', 'sub'), ['leaf.txt']],
  ];
  for (const [root, expected] of cases) {
    await t.test(root, async () => assert.deepEqual(await listProjectFiles(root), native(expected)));
  }
  await t.test('missing', () => assert.rejects(listProjectFiles('missing'), { code: 'ENOENT', path: 'missing' }));
});

test('a relative root names what it named when the call was made', async (t) => {
  const tree = makeTree(['inner/mid.txt', 'inner/sub/leaf.txt']);
  const before = process.cwd();
  t.after(() => {
    process.chdir(before);
    tree.remove();
  });
  process.chdir(path.join(tree.root, 'inner'));
  const listings = [listProjectFiles('.'), listProjectFiles('sub')];
  // The walks start on the worker pool after this.
  process.chdir(tree.root);
  assert.deepEqual(await Promise.all(listings), [native(['mid.txt', 'sub/leaf.txt']), ['leaf.txt']]);
});

test('paths past 260 characters are listed, and a root that long lists', async () => {
  const tree = makeTree(['a.txt', LONG_FILE]);
  try {
    const deep = path.join(tree.root, ...LONG);
    assert.ok(deep.length > 260);
    assert.deepEqual(await listProjectFiles(tree.root), native(['a.txt', LONG_FILE]));
    assert.deepEqual(await listProjectFiles(deep), ['deep.txt']);
  } finally {
    tree.remove();
  }
});

test('a root written in another case lists the same files under their own names', { skip: caseSensitiveNames() }, async () => {
  const tree = makeTree(['Src/Main.js', 'Src/lib/Util.js', 'README.md']);
  try {
    assert.deepEqual(await listProjectFiles(path.join(tree.root, 'SRC')), native(['Main.js', 'lib/Util.js']));
    assert.deepEqual(await listProjectFiles(path.join(tree.root, 'src', 'LIB')), ['Util.js']);
  } finally {
    tree.remove();
  }
});

test('drive-letter roots in the plain, device and extended-length forms, with either slash', {
  skip: process.platform !== 'win32' && 'drive letters and device paths exist on Windows only',
}, async (t) => {
  const tree = makeTree(['a.txt', 'sub/b.txt', LONG_FILE]);
  t.after(tree.remove);
  const expected = ['a.txt', LONG_FILE.replaceAll('/', '\\'), 'sub\\b.txt'];
  const back = path.resolve(tree.root);
  assert.match(back, /^[A-Za-z]:\\/);
  const forward = back.replaceAll('\\', '/');
  const cases = [
    ['drive letter', back],
    ['drive letter, forward slashes', forward],
    ['drive letter, trailing separator', `${back}\\`],
    ['drive letter, dot segments', `${back}\\sub\\..\\.`],
    ['extended', `\\\\?\\${back}`],
    ['extended, forward slashes', `//?/${forward}`],
    ['device', `\\\\.\\${back}`],
    ['device, forward slashes', `//./${forward}`],
    ['device, mixed slashes', `\\\\./${forward}`],
  ];
  for (const [name, root] of cases) {
    await t.test(name, async () => assert.deepEqual(await listProjectFiles(root), expected, root));
  }
  await t.test('below an extended root', async () => {
    assert.deepEqual(await listProjectFiles(`//?/${forward}/sub`), ['b.txt']);
    assert.deepEqual(await listProjectFiles(`\\\\?\\${back}\\sub`), ['b.txt']);
  });
});
