'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { addonPath, makeTree, noNonUtf8Names, noSymlinks } = require('./support');

const { listProjectFiles } = require(addonPath);

// Lists a fresh tree made of `entries` and removes it afterwards.
async function listTree(entries) {
  const tree = makeTree(entries);
  try {
    return await listProjectFiles(tree.root);
  } finally {
    tree.remove();
  }
}

test('lists files below the root, skipping node_modules and dot directories', async () => {
  const files = await listTree(['a.txt', '.env', '.git/config', 'src/main.js', 'node_modules/x/index.js']);
  assert.deepEqual(files, ['.env', 'a.txt', 'src\\main.js']);
});

test('skip rules apply by exact name to directories below the root', async () => {
  const files = await listTree([
    'deep/er/node_modules/x.js', 'Node_Modules/kept.js', 'node_modules_file/', 'lib/node_modules',
    '.github/workflow.yml', 'docs/.github', 'empty/', 'only/dirs/here/', 'target/inside.txt',
  ]);
  assert.deepEqual(files, ['Node_Modules\\kept.js', 'docs\\.github', 'lib\\node_modules', 'target\\inside.txt']);
});

test('links are followed, and skipped by the same names as directories', { skip: noSymlinks() }, async () => {
  const files = await listTree([
    'target/inside.txt',
    { link: 'linked', target: 'target' },
    { link: 'node_modules', target: 'target' },
    { link: '.cache', target: 'target' },
    { link: 'file-link', target: 'target/inside.txt' },
    { link: 'dangling', target: 'missing' },
  ]);
  assert.deepEqual(files, ['file-link', 'linked\\inside.txt', 'target\\inside.txt']);
});

test('the order is the order in which JavaScript sorts strings', async () => {
  // 'ü/inner.txt': an ASCII name below a folder beyond ASCII is still decoded as UTF-8.
  const names = ['B.txt', 'a.txt', 'a_b.txt', 'ab.txt', 'a/b.txt', 'Z', '_', '~', 'é', 'ü/inner.txt', '\u{1F600}x', '\uFF21x', '\uE000', '10', '9', 'a.b/c', 'a[', 'a]'];
  const files = await listTree(names);
  const expected = names.map((name) => name.replaceAll('/', '\\')).sort();
  assert.deepEqual(files, expected);
  assert.ok(files.indexOf('\u{1F600}x') < files.indexOf('\uFF21x'));
});

test('names that are not valid UTF-8 are reported as TextDecoder decodes them', { skip: noNonUtf8Names() }, async () => {
  const raw = [
    Buffer.from([0x61, 0xff, 0x62]),
    Buffer.from([0xe2, 0x82, 0x41]),
    Buffer.from([0xed, 0xa0, 0x80, 0x7a]),
    Buffer.from([0xf0, 0x9f, 0x98]),
  ];
  const files = await listTree(raw);
  const decoder = new TextDecoder();
  assert.deepEqual(files, raw.map((name) => decoder.decode(name)).sort());
});

test('roots that are missing, files, empty or hold NUL list nothing', async () => {
  const tree = makeTree(['file.txt', 'dir/inner.txt']);
  try {
    for (const root of [path.join(tree.root, 'missing'), path.join(tree.root, 'file.txt'), '', `${tree.root}\0/dir`]) {
      assert.deepEqual(await listProjectFiles(root), [], JSON.stringify(root));
    }
    assert.deepEqual(await listProjectFiles(path.join(tree.root, 'dir')), ['inner.txt']);
  } finally {
    tree.remove();
  }
});

test('a root named node_modules or starting with a dot is listed normally', async () => {
  const tree = makeTree(['node_modules/a.js', '.hidden/b.js']);
  try {
    assert.deepEqual(await listProjectFiles(path.join(tree.root, 'node_modules')), ['a.js']);
    assert.deepEqual(await listProjectFiles(path.join(tree.root, '.hidden')), ['b.js']);
  } finally {
    tree.remove();
  }
});

test('a root that is a link is listed as its target', { skip: noSymlinks() }, async () => {
  const tree = makeTree(['real/c.js', { link: 'via-link', target: 'real' }]);
  try {
    assert.deepEqual(await listProjectFiles(path.join(tree.root, 'via-link')), ['c.js']);
  } finally {
    tree.remove();
  }
});

test('links back to an ancestor are not followed again, so every file appears once', { skip: noSymlinks() }, async () => {
  const files = await listTree(['a/f.txt', { link: 'a/up', target: '..' }, { link: 'a/self', target: '.' }, { link: 'a/b/top', target: '../..' }]);
  assert.deepEqual(files, ['a\\f.txt']);
});

test('descends at most 64 levels', async () => {
  const chain = [];
  let dir = '';
  for (let level = 1; level <= 70; level++) {
    dir += `d${level}/`;
    chain.push(`${dir}f`);
  }
  const files = await listTree(chain);
  assert.equal(files.length, 64);
  const deepest = files.reduce((a, b) => (a.split('\\').length >= b.split('\\').length ? a : b));
  assert.equal(deepest.split('\\').length, 65);
  assert.ok(deepest.endsWith('d64\\f'));
});

test('wrong arguments throw at once and return no Promise', async (t) => {
  const describe = (value) => `Failed to convert JavaScript value \`${value}\` into a string`;
  const cases = [
    ['missing', [], 'Undefined'],
    ['number', [7], 'Number 7 '],
    ['null', [null], 'Null'],
    ['object', [{ dir: '.' }], 'Object {"dir":"."}'],
    ['function', [function root() {}], 'function root(..) '],
  ];
  for (const [name, args, description] of cases) {
    await t.test(name, () => {
      assert.throws(() => listProjectFiles(...args), { code: 'StringExpected', message: describe(description) });
    });
  }
});

test('a second argument changes nothing and each call gets a new array', async () => {
  const tree = makeTree(['x/y.txt', 'z.txt']);
  try {
    const [first, second] = await Promise.all([listProjectFiles(tree.root), listProjectFiles(tree.root, 'ignored')]);
    assert.deepEqual(first, ['x\\y.txt', 'z.txt']);
    assert.deepEqual(second, first);
    assert.notEqual(first, second);
  } finally {
    tree.remove();
  }
});

test('many calls in flight and calls from workers each resolve with their own array', async () => {
  const trees = Array.from({ length: 6 }, (_, i) => makeTree(Array.from({ length: i + 1 }, (_, j) => `d${i}/f${j}`)));
  try {
    const results = await Promise.all(trees.flatMap((tree) => [listProjectFiles(tree.root), listProjectFiles(tree.root)]));
    results.forEach((files, index) => assert.equal(files.length, Math.floor(index / 2) + 1));
    const source = `
      const { parentPort, workerData } = require('node:worker_threads');
      const { listProjectFiles } = require(workerData.addonPath);
      Promise.all(workerData.roots.map((root) => listProjectFiles(root))).then((lists) => parentPort.postMessage(lists));`;
    const roots = trees.map((tree) => tree.root);
    const fromWorkers = await Promise.all([0, 1, 2].map(() => new Promise((resolve, reject) => {
      const worker = new Worker(source, { eval: true, workerData: { addonPath, roots } });
      worker.once('message', resolve);
      worker.once('error', reject);
    })));
    for (const lists of fromWorkers) assert.deepEqual(lists.map((files) => files.length), [1, 2, 3, 4, 5, 6]);
  } finally {
    trees.forEach((tree) => tree.remove());
  }
});
