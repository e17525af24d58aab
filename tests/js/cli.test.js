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

function quillbar(args, env = {}) {
  const result = spawnSync(...nodeCommand([bin, ...args]), { encoding: 'utf8', env: { ...process.env, ...env } });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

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
    assert.deepEqual(quillbar(['ls', tree.root]), { status: 0, stdout: 'a\\c.txt\nb.txt\n', stderr: '' });
    const here = spawnSync(...nodeCommand([bin, 'ls']), { cwd: tree.root, encoding: 'utf8' });
    assert.equal(here.stdout, 'a\\c.txt\nb.txt\n');
  } finally {
    tree.remove();
  }
});

test('markers are coloured on a terminal unless NO_COLOR is set', (t) => {
  if (spawnSync('script', ['--version']).status !== 0) {
    t.skip('the script command is not available to provide a terminal');
    return;
  }
  const before = path.join(examples, 'before.txt');
  const after = path.join(examples, 'after.txt');
  const command = nodeCommand([bin, 'diff', before, after]).flat().map((part) => `'${part}'`).join(' ');
  const onTerminal = (env) => spawnSync('script', ['-qec', command, '/dev/null'], { encoding: 'utf8', env: { ...process.env, ...env } }).stdout;
  const { NO_COLOR, ...withoutNoColor } = process.env;
  const coloured = spawnSync('script', ['-qec', command, '/dev/null'], { encoding: 'utf8', env: withoutNoColor }).stdout;
  assert.match(coloured, /\x1b\[32m\+ sourdough bread\x1b\[0m/);
  assert.match(coloured, /\x1b\[31m- bread\x1b\[0m/);
  assert.doesNotMatch(coloured, /\x1b\[\d+m2 added/);
  assert.doesNotMatch(onTerminal({ NO_COLOR: '1' }), /\x1b\[/);
});
