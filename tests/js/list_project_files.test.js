'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { addonPath, makeTree, noNonUtf8Names, noSymlinks } = require('./support');

const { listProjectFiles } = require(addonPath);

// Relative paths written with '/' as the listing reports them: joined by the platform's separator.
const native = (paths) => paths.map((p) => p.replaceAll('/', path.sep));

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
  assert.deepEqual(files, native(['.env', 'a.txt', 'src/main.js']));
});

test('skip rules apply by exact name to directories below the root', async () => {
  const files = await listTree([
    'deep/er/node_modules/x.js', 'Node_Modules/kept.js', 'node_modules_file/', 'lib/node_modules',
    '.github/workflow.yml', 'docs/.github', 'empty/', 'only/dirs/here/', 'target/inside.txt',
  ]);
  assert.deepEqual(files, native(['Node_Modules/kept.js', 'docs/.github', 'lib/node_modules', 'target/inside.txt']));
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
  assert.deepEqual(files, native(['file-link', 'linked/inside.txt', 'target/inside.txt']));
});

test('the order is the order in which JavaScript sorts strings', async () => {
  // 'ü/inner.txt': an ASCII name below a folder beyond ASCII is still decoded as UTF-8.
  // '.', '0', '[' and ']' are the neighbours of '/' and '\\' in that order.
  const names = ['B.txt', 'a.txt', 'a_b.txt', 'ab.txt', 'a/b.txt', 'a0', 'a.', 'Z', '_', '~', 'é', 'ü/inner.txt', '\u{1F600}x', '\uFF21x', '\uE000', '10', '9', 'a.b/c', 'a[', 'a]'];
  const files = await listTree(names);
  const expected = native(names).sort();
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

test('roots that cannot be listed reject as fs.promises.readdir rejects', async (t) => {
  const tree = makeTree(['file.txt', 'dir/inner.txt', 'empty/']);
  t.after(tree.remove);
  const roots = [
    ['missing', path.join(tree.root, 'missing')],
    ['a file', path.join(tree.root, 'file.txt')],
    ['below a file', path.join(tree.root, 'file.txt', 'x')],
    ['empty text', ''],
  ];
  for (const [name, root] of roots) {
    await t.test(name, async () => {
      const expected = await fs.promises.readdir(root).then(() => assert.fail('readdir listed it'), (error) => error);
      const { code, errno, syscall, message } = expected;
      await assert.rejects(listProjectFiles(root), { name: 'Error', code, errno, syscall, path: root, message });
    });
  }
  await t.test('a NUL character', async () => {
    const root = `${tree.root}\0/dir`;
    await assert.rejects(fs.promises.readdir(root), { name: 'TypeError', code: 'ERR_INVALID_ARG_VALUE' });
    await assert.rejects(listProjectFiles(root), {
      name: 'TypeError',
      code: 'ERR_INVALID_ARG_VALUE',
      message: `The argument 'root' must be a string without null bytes. Received '${tree.root.replaceAll('\\', '\\\\')}\\x00/dir'`,
    });
  });
  await t.test('directories without files still resolve', async () => {
    assert.deepEqual(await listProjectFiles(path.join(tree.root, 'empty')), []);
    assert.deepEqual(await listProjectFiles(path.join(tree.root, 'dir')), ['inner.txt']);
  });
});

test('a root that is a link loop or a dangling link rejects as readdir does', { skip: noSymlinks() }, async (t) => {
  const tree = makeTree([{ link: 'loop', target: 'loop' }, { link: 'dangling', target: 'missing' }]);
  t.after(tree.remove);
  for (const name of ['loop', 'dangling']) {
    const root = path.join(tree.root, name);
    const { code, errno, message } = await fs.promises.readdir(root).catch((error) => error);
    await assert.rejects(listProjectFiles(root), { code, errno, syscall: 'scandir', path: root, message });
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
  assert.deepEqual(files, native(['a/f.txt']));
});

test('a shared folder linked from every package is listed in full under each link', { skip: noSymlinks() }, async () => {
  const shared = ['shared/a.png', 'shared/b.png', 'shared/icons/c.svg', 'shared/icons/d.svg'];
  const links = [
    ...Array.from({ length: 50 }, (_, i) => ({ link: `packages/p${i}/assets`, target: '../../shared' })),
    ...Array.from({ length: 15 }, (_, i) => ({ link: `docs/l${i}/img`, target: '../../shared' })),
  ];
  const files = await listTree([...shared, ...links]);
  const expected = [...shared];
  for (const { link } of links) expected.push(...shared.map((file) => file.replace('shared', link)));
  assert.equal(files.length, 66 * 4);
  assert.deepEqual(files, native(expected).sort());
});

test('links that reach one folder more than 1,024 times reject with LinkFanOut', { skip: noSymlinks() }, async (t) => {
  // L1 to Ln side by side, each holding f and two links to the next: level k is walked 2^k - 1
  // times, so 10 levels list 2,036 files and at 11 the links reach L11 2,046 times.
  const ladder = (levels) => Array.from({ length: levels }, (_, i) => [
    `L${i + 1}/f`,
    ...(i + 1 < levels ? ['a', 'b'].map((name) => ({ link: `L${i + 1}/${name}`, target: `../L${i + 2}` })) : []),
  ]).flat();
  await t.test('10 levels', async () => assert.equal((await listTree(ladder(10))).length, 2036));
  await t.test('11 levels', async () => {
    await assert.rejects(listTree(ladder(11)), {
      code: 'LinkFanOut',
      message: `Listing stopped: \`L10${path.sep}a\` is reached through links more than 1,024 times`,
    });
  });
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
  const deepest = files.reduce((a, b) => (a.split(path.sep).length >= b.split(path.sep).length ? a : b));
  assert.equal(deepest.split(path.sep).length, 65);
  assert.ok(deepest.endsWith(`d64${path.sep}f`));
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
    assert.deepEqual(first, native(['x/y.txt', 'z.txt']));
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
