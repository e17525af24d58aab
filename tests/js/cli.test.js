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

test('ls prints one path a line, defaulting to the current directory', () => {
  const tree = makeTree(['b.txt', 'a/c.txt', 'node_modules/skip.js']);
  try {
    const listed = `a${path.sep}c.txt\nb.txt\n`;
    assert.deepEqual(quillbar(['ls', tree.root]), { status: 0, stdout: listed, stderr: '' });
    assert.equal(quillbar(['ls'], {}, { cwd: tree.root }).stdout, listed);
  } finally {
    tree.remove();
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
  ];
  for (const [name, args, options, expected] of cases) {
    await t.test(name, () => {
      assert.deepEqual(quillbar(args, {}, options), { ...expected, stderr: '' });
    });
  }
});

test('ls -0 ends each path with NUL, so that names may hold line feeds',
  { skip: process.platform === 'win32' && 'Windows file names cannot hold line feeds' }, () => {
  const tree = makeTree(['two\nlines.txt', 'b.txt']);
  try {
    const expected = { status: 0, stdout: 'b.txt\0two\nlines.txt\0', stderr: '' };
    assert.deepEqual(quillbar(['ls', '-0', tree.root]), expected);
    assert.deepEqual(quillbar(['ls', tree.root, '--null']), expected);
  } finally {
    tree.remove();
  }
});

test('--version prints the package version, --help the usage', () => {
  const { version } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  assert.deepEqual(quillbar(['--version']), { status: 0, stdout: `${version}\n`, stderr: '' });
  const help = quillbar(['--help']);
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^usage: quillbar diff .*\n.*quillbar ls \[-0 \| --null\]/s);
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
