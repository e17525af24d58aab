'use strict';
// Builds the file trees of the listing group at run time from a seeded generator: nested
// folders of a few to a few dozen empty files, with names in mixed case, with dots, and a few
// beyond ASCII (so that UTF-16 order and byte order disagree). There are no links, so every
// lister sees the same files whether it follows links or not.
const fs = require('node:fs');
const path = require('node:path');
const { makeRng } = require('./corpus');

// Name parts: short, so that names repeat across folders as they do in real projects.
const SYLLABLES = ['ka', 'lo', 'mi', 'ne', 'ru', 'sa', 'to', 'vi', 'xe', 'zu', 'qu', 'ba'];
// The extensions of a mixed source tree; '' gives files without one (Makefile-like).
const EXTENSIONS = ['.js', '.ts', '.json', '.md', '.c', '.h', '.cc', '.css', '.txt', ''];
// Rare names whose UTF-16 order differs from their UTF-8 byte order (a character beyond
// U+FFFF sorts before U+FF21 in UTF-16 and after it in UTF-8), plus mixed case.
const ODD_NAMES = ['Ärger', 'ｆｕｌｌ', '😀smile', 'Zeta', 'naïve', '日本', 'UPPER', 'v1.2.3'];
// Deepest folder level of the generated trees; listing depth limits are far away.
const MAX_DEPTH = 9;

function makeName(rng) {
  if (rng() < 0.03) return ODD_NAMES[rng.int(ODD_NAMES.length)];
  let name = '';
  const parts = 1 + rng.int(3);
  for (let i = 0; i < parts; i++) name += SYLLABLES[rng.int(SYLLABLES.length)];
  return rng() < 0.1 ? name[0].toUpperCase() + name.slice(1) : name;
}

// Fills `dir` with `budget` files spread over subfolders; returns the folders it made.
function fillDir(dir, budget, depth, rng, folders) {
  fs.mkdirSync(dir, { recursive: true });
  folders.push(dir);
  const here = depth >= MAX_DEPTH ? budget : Math.min(budget, 4 + rng.int(24));
  for (let i = 0; i < here; i++) {
    // Dot files are files: they are listed, unlike dot folders.
    const base = rng() < 0.02 ? `.${makeName(rng)}rc` : makeName(rng);
    const ext = EXTENSIONS[rng.int(EXTENSIONS.length)];
    fs.writeFileSync(path.join(dir, `${base}-${i}${ext}`), '');
  }
  let left = budget - here;
  const subfolders = 2 + rng.int(4);
  for (let k = 0; k < subfolders && left > 0; k++) {
    const share = k === subfolders - 1 ? left : Math.ceil(left / (subfolders - k));
    fillDir(path.join(dir, `${makeName(rng)}_${k}`), share, depth + 1, rng, folders);
    left -= share;
  }
  return folders;
}

// A tree of `files` files of which none sits in a skipped folder.
function buildPlainTree(root, files, seed) {
  fillDir(root, files, 0, makeRng(seed), []);
}

// A tree of about `files` files: a quarter visible, the rest under node_modules folders (at the
// top and inside the project) and dot folders.
function buildSkippingTree(root, files, seed) {
  const rng = makeRng(seed);
  const visible = Math.round(files * 0.27);
  const folders = fillDir(root, visible, 0, rng, []);
  // Folders inside the project, spread over it by a stride prime to most folder counts.
  const inner = (k) =>
    folders.length > 1 ? folders[1 + ((k * 7919) % (folders.length - 1))] : root;
  const skipped = [
    [path.join(root, 'node_modules'), 0.42],
    [path.join(root, '.git'), 0.12],
    [path.join(root, '.cache'), 0.08],
    [path.join(inner(1), 'node_modules'), 0.07],
    [path.join(inner(2), '.turbo'), 0.04],
  ];
  for (const [dir, share] of skipped) fillDir(dir, Math.round(files * share), 1, rng, []);
}

module.exports = { buildPlainTree, buildSkippingTree };
