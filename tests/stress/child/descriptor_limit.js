'use strict';
// Lists a 64-level chain `count` times at once, under the descriptor limit that the parent set
// with ulimit, and prints how each listing settled: complete, short, or rejected with a code.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { addonPath, count } = JSON.parse(process.argv[2]);
const { listProjectFiles } = require(addonPath);

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-fds-'));
let dir = root;
for (let level = 1; level <= 64; level++) {
  dir = path.join(dir, `d${level}`);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'f'), '');
}
const settled = Array.from({ length: count }, () => listProjectFiles(root).then(
  (files) => (files.length === 64 ? 'complete' : `short ${files.length}`),
  (error) => `rejected ${error.code}: ${error.message}`,
));
Promise.all(settled).then((outcomes) => {
  fs.rmSync(root, { recursive: true, force: true });
  const tally = {};
  for (const outcome of outcomes) tally[outcome] = (tally[outcome] ?? 0) + 1;
  console.log(JSON.stringify(tally));
});
