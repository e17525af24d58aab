'use strict';
// Runs the *.test.js files of the given folders one file at a time with Node's test runner, the
// same way on every Node version the package supports: Node 18 takes neither folders nor
// --test-concurrency on the command line, so the files are listed here and passed to run().
// `node scripts/test-js.js tests/js [more folders or files]`
const fs = require('node:fs');
const path = require('node:path');
const { run } = require('node:test');
const { spec } = require('node:test/reporters');

const files = process.argv.slice(2).flatMap((arg) => {
  const at = path.resolve(arg);
  if (!fs.statSync(at).isDirectory()) return [at];
  return fs.readdirSync(at).filter((name) => name.endsWith('.test.js')).sort().map((name) => path.join(at, name));
});
if (files.length === 0) {
  console.error('test-js: no test files given');
  process.exit(2);
}

// A test that hangs fails after this long instead of holding the run until CI's own limit; the
// longest stress tests take about a minute on two cores.
const TEST_TIMEOUT_MS = 10 * 60 * 1000;

const stream = run({ files, concurrency: 1, timeout: TEST_TIMEOUT_MS });
stream.on('test:fail', () => {
  process.exitCode = 1;
});
stream.compose(new spec()).pipe(process.stdout);
