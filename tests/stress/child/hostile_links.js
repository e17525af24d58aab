'use strict';
// Builds a tree of `levels` directories L1..Ln, each holding a file and two links to the
// next, plus any extra links of `links`, lists it, and prints the count or the rejection, the
// time and the peak memory.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { addonPath, levels, links = [] } = JSON.parse(process.argv[2]);
const { listProjectFiles } = require(addonPath);

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-links-'));
for (let level = 1; level <= levels; level++) {
  const dir = path.join(root, `L${level}`);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'f'), '');
  if (level < levels) for (const name of ['a', 'b']) fs.symlinkSync(`../L${level + 1}`, path.join(dir, name));
}
for (const { name, target } of links) fs.symlinkSync(target, path.join(root, name));
const start = process.hrtime.bigint();
const report = (outcome) => {
  const milliseconds = Number(process.hrtime.bigint() - start) / 1e6;
  fs.rmSync(root, { recursive: true, force: true });
  console.log(JSON.stringify({ ...outcome, milliseconds, maxRssKiB: process.resourceUsage().maxRSS }));
};
listProjectFiles(root).then(
  (files) => report({ files: files.length, unique: new Set(files).size }),
  (error) => report({ rejected: error.code, message: error.message }),
);
