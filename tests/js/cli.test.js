'use strict';
// The `quillbar` command, run as users run it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, makeTree, nodeCommand } = require('./support');

const bin = path.join(root, 'bin', 'quillbar.js');
const examples = path.join(root, 'examples');

// The one place that starts the command, so that how Node is run can change in one place.
// `options` may give a working directory, standard input, the rest of a shell pipeline to
// run it in (such as '| head -1'), or `terminal` to run it on a pseudo-terminal.
// `env` adds to the inherited environment.
function quillbar(args, env = {}, { cwd, input, pipe, terminal = false } = {}) {
  const command = nodeCommand([bin, ...args]).flat();
  // A variable set to undefined is left out.
  const fullEnv = Object.fromEntries(Object.entries({ ...process.env, ...env }).filter(([, value]) => value !== undefined));
  const spawnOptions = { cwd, input, encoding: 'utf8', env: fullEnv, timeout: 60_000 };
  if (terminal) {
    const result = spawnSync('script', ['-qec', command.map(quote).join(' '), '/dev/null'], spawnOptions);
    return { status: result.status, stdout: result.stdout, stderr: result.stderr };
  }
  if (pipe !== undefined) {
    // The command's own status in the pipeline, as the shell reports it.
    const line = `${command.map(quote).join(' ')} ${pipe}; echo "status $\{PIPESTATUS[0]}" >&2`;
    const result = spawnSync('bash', ['-c', line], spawnOptions);
    const status = Number(/status (\d+)\n$/.exec(result.stderr)?.[1]);
    return { status, stdout: result.stdout, stderr: result.stderr.replace(/status \d+\n$/, '') };
  }
  const result = spawnSync(command[0], command.slice(1), spawnOptions);
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

const quote = (part) => `'${part.replaceAll("'", "'\\''")}'`;

test('diff prints the rendering and exits 1 when the files differ, 0 when equal', () => {
  const before = path.join(examples, 'before.txt');
  const after = path.join(examples, 'after.txt');
  const { diffSnapshots } = require(root);
  const expected = diffSnapshots(fs.readFileSync(before, 'utf8'), fs.readFileSync(after, 'utf8'), 1);
  assert.deepEqual(quillbar(['diff', before, after, '--context', '1']), { status: 1, stdout: `${expected.text}\n`, stderr: '' });
  assert.deepEqual(quillbar(['diff', '--context=1', before, after]).stdout, `${expected.text}\n`);
  assert.deepEqual(quillbar(['diff', before, before]), { status: 0, stdout: '', stderr: '' });
});

test('errors are one line on standard error with exit status 2', async (t) => {
  const before = path.join(examples, 'before.txt');
  const cases = [
    ['no command', []],
    ['unknown command', ['merge']],
    ['one file', ['diff', before]],
    ['missing file', ['diff', before, path.join(examples, 'missing.txt')]],
    ['bad context', ['diff', before, before, '--context', '-1']],
    ['context without value', ['diff', before, before, '--context']],
    ['unknown option', ['diff', '--fast', before, before]],
    ['ls of a missing directory', ['ls', path.join(examples, 'missing')]],
    ['ls of a file', ['ls', before]],
    ['ls of an empty name', ['ls', '']],
    ['diff with --null', ['diff', '-0', before, before]],
    ['ls with --context', ['ls', '-U', '1']],
    ['both files standard input', ['diff', '-', '-']],
  ];
  for (const [name, args] of cases) {
    await t.test(name, () => {
      const result = quillbar(args);
      assert.equal(result.status, 2);
      assert.equal(result.stdout, '');
      assert.match(result.stderr, /^quillbar: [^\n]+\n$/);
    });
  }
});

test('ls prints paths that open from the current directory, as find does', async () => {
  const tree = makeTree(['b.txt', 'a/c.txt', 'node_modules/skip.js']);
  try {
    const { listProjectFiles } = require(root);
    const listed = await listProjectFiles(tree.root);
    const lines = (prefix) => listed.map((file) => `${prefix}${file}\n`).join('');
    assert.deepEqual(quillbar(['ls', tree.root]), { status: 0, stdout: lines(`${tree.root}${path.sep}`), stderr: '' });
    assert.equal(quillbar(['ls', `${tree.root}${path.sep}`]).stdout, lines(`${tree.root}${path.sep}`));
    assert.equal(quillbar(['ls', 'a'], {}, { cwd: tree.root }).stdout, `a${path.sep}c.txt\n`);
    assert.equal(quillbar(['ls', '.'], {}, { cwd: tree.root }).stdout, lines(''));
    assert.equal(quillbar(['ls'], {}, { cwd: tree.root }).stdout, lines(''));
  } finally {
    tree.remove();
  }
});

test('errors name the condition in words and by its code', async (t) => {
  const posix = process.platform !== 'win32';
  const tree = makeTree(['file.txt', 'dir/', 'locked/inner.txt', ...(posix ? [{ link: 'loop', target: 'loop' }] : [])]);
  t.after(() => {
    fs.chmodSync(path.join(tree.root, 'locked'), 0o755);
    tree.remove();
  });
  fs.chmodSync(path.join(tree.root, 'locked'), 0o000);
  const at = (name) => path.join(tree.root, name);
  const asRoot = (!posix && 'Windows folders have no read permission for chmod to take away') ||
    (process.getuid() === 0 && 'root reads every folder');
  const noLinks = !posix && 'the fixture needs a symbolic link to itself';
  const cases = [
    ['diff of a missing file', ['diff', at('file.txt'), at('missing.txt')], `${at('missing.txt')}: No such file or directory (ENOENT)`],
    ['diff of a directory', ['diff', at('dir'), at('file.txt')], `${at('dir')}: Is a directory (EISDIR)`],
    ['ls of a missing directory', ['ls', at('missing')], `${at('missing')}: No such file or directory (ENOENT)`],
    ['ls of a file', ['ls', at('file.txt')], `${at('file.txt')}: Not a directory (ENOTDIR)`],
    ['ls of a link to itself', ['ls', at('loop')], `${at('loop')}: Too many symbolic links encountered (ELOOP)`, noLinks],
    ['ls of a folder it cannot read', ['ls', at('locked')], `${at('locked')}: Permission denied (EACCES)`, asRoot],
  ];
  for (const [name, args, message, skip = false] of cases) {
    await t.test(name, { skip }, () => {
      assert.deepEqual(quillbar(args), { status: 2, stdout: '', stderr: `quillbar: ${message}\n` });
    });
  }
});

// Under an emulator (QUILLBAR_TEST_NODE_PREFIX, qemu-user for arm64) the emulator itself starts
// with the closed descriptor and hands Node a standard input that reads as empty.
const closedStdinSkip = process.platform !== 'linux' ? 'only Linux shows how Node reopened a closed standard input'
  : process.env.QUILLBAR_TEST_NODE_PREFIX ? 'an emulator stands between the shell and Node' : false;
test('diff with standard input closed is an error, not an empty input', { skip: closedStdinSkip }, () => {
  const before = path.join(examples, 'before.txt');
  assert.deepEqual(quillbar(['diff', '-', before], {}, { pipe: '<&-' }),
    { status: 2, stdout: '', stderr: 'quillbar: -: Bad file descriptor (EBADF)\n' });
  assert.equal(quillbar(['diff', '-', before], {}, { pipe: '</dev/null' }).status, 1);
});

test('a context that is no non-negative integer is named as such', async (t) => {
  const before = path.join(examples, 'before.txt');
  const sentence = (value) => `quillbar: the context must be a non-negative integer of at most 4294967295, got ${value} (see quillbar --help)\n`;
  const cases = [
    [['--context', '-1'], '-1'],
    [['-U', '-1'], '-1'],
    [['--context=-1'], '-1'],
    [['-U', '1.5'], '1.5'],
    [['--context', '4294967296'], '4294967296'],
  ];
  for (const [options, value] of cases) {
    await t.test(options.join(' '), () => {
      assert.deepEqual(quillbar(['diff', before, before, ...options]), { status: 2, stdout: '', stderr: sentence(value) });
    });
  }
});

test('a closed pipe ends the command quietly with its own status',
  { skip: process.platform === 'win32' && 'the pipelines run in bash, which Windows lacks' }, async (t) => {
  const before = path.join(examples, 'before.txt');
  const after = path.join(examples, 'after.txt');
  // Enough output that the writes go on after the reader has gone.
  const big = makeTree([...Array.from({ length: 3000 }, (_, i) => `d${i % 30}/file-with-a-long-name-${i}.txt`)]);
  t.after(big.remove);
  const cases = [
    ['ls | head -1', ['ls', big.root], '| head -1', 0],
    ['diff | head -c 10', ['diff', before, after], '| head -c 10', 1],
    ['ls into a closed pipe', ['ls', big.root], '| true', 0],
  ];
  for (const [name, args, pipe, status] of cases) {
    await t.test(name, () => {
      const result = quillbar(args, {}, { pipe });
      assert.deepEqual({ status: result.status, stderr: result.stderr }, { status, stderr: '' });
    });
  }
});

test('diff compares bytes: binary files, bytes beyond UTF-8, standard input', async (t) => {
  const tree = makeTree([]);
  t.after(tree.remove);
  const file = (name, bytes) => {
    const at = path.join(tree.root, name);
    fs.writeFileSync(at, Buffer.from(bytes));
    return at;
  };
  const ff = file('ff.txt', [0x61, 0xff, 0x0a]);
  const fe = file('fe.txt', [0x61, 0xfe, 0x0a]);
  const nulB = file('b.bin', [0x61, 0x00, 0x62]);
  const nulC = file('c.bin', [0x61, 0x00, 0x63]);
  const lateNul = file('late.txt', [...Buffer.from('x\n'.repeat(5000)), 0x00]);
  const plain = file('plain.txt', Buffer.from('x\n'.repeat(5000)));
  // Two binary files of 3 MiB that differ only in their last byte, past several reads.
  const big = Buffer.alloc(3 << 20, 1);
  big[0] = 0;
  const bigB = file('big-b.bin', big);
  const bigCopy = file('big-copy.bin', big);
  big[big.length - 1] = 2;
  const bigC = file('big-c.bin', big);
  const cases = [
    ['bytes that are not UTF-8 differ', ['diff', ff, fe], {},
      { status: 1, stdout: `Files ${ff} and ${fe} differ only in bytes that are not UTF-8\n` }],
    ['equal files with such bytes are equal', ['diff', ff, ff], {}, { status: 0, stdout: '' }],
    ['a NUL byte makes a file binary', ['diff', nulB, nulC], {}, { status: 1, stdout: `Binary files ${nulB} and ${nulC} differ\n` }],
    ['binary against text', ['diff', plain, nulB], {}, { status: 1, stdout: `Binary files ${plain} and ${nulB} differ\n` }],
    ['equal binary files', ['diff', nulB, nulB], {}, { status: 0, stdout: '' }],
    ['a NUL byte past the probe is text', ['diff', plain, lateNul], {},
      { status: 1, stdout: '…\n  x\n  x\n  x\n- \n+ \u0000\n1 added, 1 removed\n' }],
    ['- reads standard input as the old file', ['diff', '-', ff], { input: 'b\n' }, { status: 1, stdout: '- b\n+ a\ufffd\n  \n1 added, 1 removed\n' }],
    ['- reads standard input as the new file', ['diff', ff, '-'], { input: Buffer.from([0x61, 0xff, 0x0a]) }, { status: 0, stdout: '' }],
    ['an endless input is judged binary by its start', ['diff', '/dev/zero', plain], {},
      { status: 1, stdout: `Binary files /dev/zero and ${plain} differ\n` }, process.platform === 'win32' && 'Windows has no /dev/zero'],
    ['binary files that differ past the probe', ['diff', bigB, bigC], {}, { status: 1, stdout: `Binary files ${bigB} and ${bigC} differ\n` }],
    ['equal binary files past the probe', ['diff', bigB, bigCopy], {}, { status: 0, stdout: '' }],
  ];
  for (const [name, args, options, expected, skip = false] of cases) {
    await t.test(name, { skip }, () => {
      assert.deepEqual(quillbar(args, {}, options), { ...expected, stderr: '' });
    });
  }
});

test('ls -0 ends each path with NUL, so that names may hold line feeds',
  { skip: process.platform === 'win32' && 'Windows file names cannot hold line feeds' }, () => {
  const tree = makeTree(['two\nlines.txt', 'b.txt']);
  try {
    const prefix = `${tree.root}${path.sep}`;
    const expected = { status: 0, stdout: `${prefix}b.txt\0${prefix}two\nlines.txt\0`, stderr: '' };
    assert.deepEqual(quillbar(['ls', '-0', tree.root]), expected);
    assert.deepEqual(quillbar(['ls', tree.root, '--null']), expected);
    // What xargs -0 would open, from anywhere.
    assert.ok(expected.stdout.split('\0').slice(0, -1).every((file) => fs.existsSync(file)));
  } finally {
    tree.remove();
  }
});

test('--version prints the package version, --help the usage', () => {
  const { version } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  assert.deepEqual(quillbar(['--version']), { status: 0, stdout: `${version}\n`, stderr: '' });
  const help = quillbar(['--help']);
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^usage: quillbar diff OLD_FILE NEW_FILE \[-U N \| --context N\].*\n.*quillbar ls \[-0 \| --null\]/s);
});

test('a text too large for a JavaScript string is refused before it is read',
  { skip: process.platform === 'win32' && 'the fixture is a sparse file' }, (t) => {
  const tree = makeTree([]);
  t.after(tree.remove);
  const big = path.join(tree.root, 'big.txt');
  // Text at the start, so that it is no binary file, and a size past the bound, sparse on disk.
  fs.writeFileSync(big, 'x\n'.repeat(5000));
  const size = require('node:buffer').constants.MAX_STRING_LENGTH + 1;
  fs.truncateSync(big, size);
  const before = path.join(examples, 'before.txt');
  assert.deepEqual(quillbar(['diff', before, big]), { status: 2, stdout: '',
    stderr: `quillbar: ${big}: too large to compare as text: ${size} bytes, where a JavaScript string holds at most ${size - 1}\n` });
});

test('markers are coloured on a terminal unless NO_COLOR is set', (t) => {
  if (spawnSync('script', ['--version']).status !== 0) {
    t.skip('the script command is not available to provide a terminal');
    return;
  }
  const before = path.join(examples, 'before.txt');
  const after = path.join(examples, 'after.txt');
  const coloured = quillbar(['diff', before, after], { NO_COLOR: undefined }, { terminal: true }).stdout;
  assert.match(coloured, /\x1b\[32m\+ sourdough bread\x1b\[0m/);
  assert.match(coloured, /\x1b\[31m- bread\x1b\[0m/);
  assert.doesNotMatch(coloured, /\x1b\[\d+m2 added/);
  assert.doesNotMatch(quillbar(['diff', before, after], { NO_COLOR: '1' }, { terminal: true }).stdout, /\x1b\[/);
});
