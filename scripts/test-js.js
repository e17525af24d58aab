'use strict';
// The one runner of the JavaScript suites: runs the *.test.js files of the given folders one
// file at a time with Node's test runner, the same way on every Node version the package
// supports and under every caller (npm test, the other Node versions, the Debian 11 systems,
// qemu-user, Wine, the sanitizers). Node 18 takes neither folders nor --test-concurrency on the
// command line, so the files are listed here and passed to run(). The run ends with one line that
// callers read: "test-js: N passed, N failed, N skipped (Node vX)"; it fails when a test fails or
// when no test ran at all (a file whose tests all skip, each with its reason, is not a failure).
//   node scripts/test-js.js [--no-isolation] tests/js [more folders or files]
//   --no-isolation  every file in this process (Node 22.8+): for emulators, where each child
//                   process would start another emulated Node
const fs = require('node:fs');
const path = require('node:path');
const { run } = require('node:test');
const { spec } = require('node:test/reporters');

const args = process.argv.slice(2);
const isolation = args.includes('--no-isolation') ? { isolation: 'none' } : {};
const files = args.filter((arg) => !arg.startsWith('--')).flatMap((arg) => {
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

const counts = { passed: 0, failed: 0, skipped: 0 };
const stream = run({ files, concurrency: 1, timeout: TEST_TIMEOUT_MS, ...isolation });
// Suites report as tests too; only the tests themselves are counted.
stream.on('test:pass', (data) => {
  if (data.details?.type === 'suite') return;
  if (data.skip || data.todo) counts.skipped += 1;
  else counts.passed += 1;
});
stream.on('test:fail', (data) => {
  if (data.details?.type !== 'suite') counts.failed += 1;
  process.exitCode = 1;
});
stream.compose(new spec()).pipe(process.stdout);
process.on('exit', () => {
  if (counts.passed + counts.skipped === 0) process.exitCode = 1;
  console.log(`test-js: ${counts.passed} passed, ${counts.failed} failed, ${counts.skipped} skipped (Node ${process.version})`);
});
