'use strict';
// The smoke checks that every runtime runs against the installed package: each function, one
// documented error with its code and message, and one listing. Plain node:assert, no test
// runner, so that Bun and Deno run it as they run any script.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

function makeTree() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-smoke-'));
  for (const file of ['b.txt', 'A.txt', 'sub/c.txt', 'node_modules/dep/index.js', '.git/HEAD']) {
    fs.mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    fs.writeFileSync(path.join(root, file), file);
  }
  return root;
}

const checks = {
  'diffSnapshots renders a change with context': (q) => {
    assert.deepEqual(q.diffSnapshots('a\nb\nc\nd\ne', 'a\nb\nC\nd\ne', 1), {
      text: '…\n  b\n- c\n+ C\n  d\n…\n1 added, 1 removed', added: 1, removed: 1, changed: true,
    });
  },
  'diffSnapshots of equal texts is empty': (q) => {
    assert.deepEqual(q.diffSnapshots('same\n', 'same\n'), { text: '', added: 0, removed: 0, changed: false });
  },
  'a non-string snapshot throws StringExpected': (q) => {
    assert.throws(() => q.diffSnapshots(1, 'a'), (error) => {
      assert.ok(error instanceof Error);
      assert.equal(error.code, 'StringExpected');
      assert.equal(error.message, 'Failed to convert JavaScript value `Number 1 ` into a string');
      return true;
    });
  },
  'a context that is not a number throws NumberExpected': (q) => {
    for (const [context, kind] of [['3', 'String'], [true, 'Boolean'], [{}, 'Object']]) {
      assert.throws(() => q.diffSnapshots('a', 'b', context), {
        code: 'NumberExpected',
        message: `Failed to convert a value of kind ${kind} into an unsigned 32-bit integer`,
      });
    }
  },
  'listProjectFiles lists a tree, skipping node_modules and dot folders': async (q) => {
    const root = makeTree();
    try {
      assert.deepEqual(await q.listProjectFiles(root), ['A.txt', 'b.txt', `sub${path.sep}c.txt`]);
    } finally {
      fs.rmSync(root, { recursive: true, force: true });
    }
  },
  'listProjectFiles throws StringExpected at once for a non-string root': (q) => {
    assert.throws(() => q.listProjectFiles(5), { code: 'StringExpected' });
  },
};

// Runs every check (and `extra` ones) against the module `q`; prints one line per check and a
// closing count; sets a failing exit status when any failed.
async function runChecks(label, q, extra = {}) {
  let passed = 0;
  let failed = 0;
  for (const [name, check] of Object.entries({ ...checks, ...extra })) {
    try {
      await check(q);
      passed += 1;
      console.log(`ok ${label}: ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`not ok ${label}: ${name}\n${error && error.stack ? error.stack : error}`);
    }
  }
  console.log(`smoke: ${passed} passed, ${failed} failed`);
  if (failed) process.exitCode = 1;
}

module.exports = { runChecks };
