'use strict';
// Mutator child: creates, fills, renames, replaces and deletes files, directories and links
// below <root>/churn for a while, only ever under the names that tree_names.js allows, and
// prints one JSON line with the number of changes it made.
const fs = require('node:fs');
const path = require('node:path');
const names = require('./tree_names');

const config = JSON.parse(process.argv[2]);
const churn = path.join(config.root, 'churn');

let state = config.seed >>> 0;
// A small linear congruential generator (Numerical Recipes constants): repeatable runs.
function random(limit) {
  state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
  return (state >>> 8) % limit;
}
const pick = (list) => list[random(list.length)];
const at = (...parts) => path.join(churn, ...parts);

// Fills a fresh directory with some of the names a churn directory may hold.
function fillDir(dir) {
  fs.mkdirSync(dir);
  for (const file of names.dirFiles) if (random(2)) fs.writeFileSync(path.join(dir, file), file);
  if (random(2)) fs.symlinkSync('..', path.join(dir, names.upLink));
  if (!random(3)) return;
  fs.mkdirSync(path.join(dir, names.subDir));
  for (const file of names.subFiles) if (random(2)) fs.writeFileSync(path.join(dir, names.subDir, file), file);
  if (random(2)) {
    fs.mkdirSync(path.join(dir, names.subDir, names.subSubDir));
    fs.writeFileSync(path.join(dir, names.subDir, names.subSubDir, names.subSubFile), 'h');
  }
}

const changes = [
  () => fs.writeFileSync(at(pick(names.churnFiles)), 'f'),
  () => fs.unlinkSync(at(pick(names.churnFiles))),
  () => fs.renameSync(at(pick(names.churnFiles)), at(pick(names.churnFiles))),
  () => fillDir(at(pick(names.churnDirs))),
  () => fs.rmSync(at(pick(names.churnDirs)), { recursive: true }),
  () => fs.renameSync(at(pick(names.churnDirs)), at(pick(names.churnDirs))),
  () => fs.writeFileSync(at(pick(names.churnDirs)), 'now a file'),
  () => fs.unlinkSync(at(pick(names.churnDirs))),
  () => fs.writeFileSync(at(pick(names.churnDirs), pick(names.dirFiles)), 'f'),
  () => fs.unlinkSync(at(pick(names.churnDirs), pick(names.dirFiles))),
  () => fs.writeFileSync(at(pick(names.churnDirs), names.subDir, pick(names.subFiles)), 'g'),
  () => fs.rmSync(at(pick(names.churnDirs), names.subDir), { recursive: true }),
  () => fs.symlinkSync(names.dirLinkTarget, at(names.dirLink)),
  () => fs.unlinkSync(at(names.dirLink)),
  () => fs.symlinkSync(names.fileLinkTarget, at(names.fileLink)),
  () => fs.unlinkSync(at(names.fileLink)),
];

const end = Date.now() + config.durationMs;
let made = 0;
while (Date.now() < end) {
  try {
    pick(changes)();
    made += 1;
  } catch {
    // The change did not fit the tree's state at that moment (missing, existing, not empty).
  }
}
process.stdout.write(`${JSON.stringify({ made })}\n`);
