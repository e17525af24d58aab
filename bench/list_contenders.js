'use strict';
// The contenders of the listing group. Each one lists every file below a root, never entering
// node_modules or dot folders, and returns what the addon returns: relative paths joined by the
// platform's separator (path.sep) in JavaScript's default sort order. Sorting, and on Windows
// the separator conversion of peers that report '/', are part of every peer's timed work, since
// the addon's result includes both.
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { loadFloor } = require('./floor_addon');

const SKIPPED = 'node_modules';
const isSkippedFolder = (name) => name === SKIPPED || name.startsWith('.');
// Peers that join with '/' whatever the platform (tinyglobby, find) need no conversion on POSIX.
const toPlatformSeparator = path.sep === '/' ? (paths) => paths : (paths) => paths.map((p) => p.replaceAll('/', path.sep));
// A full listing of a generated tree is a few MiB of text.
const SPAWN_MAX_BUFFER = 1 << 30;

// A depth-first readdirSync walk with pruning, the plain way to do it by hand.
function walkSync(root) {
  const out = [];
  const visit = (dir, prefix) => {
    let entries;
    try {
      entries = fs.readdirSync(dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      if (entry.isDirectory()) {
        if (!isSkippedFolder(entry.name)) {
          visit(path.join(dir, entry.name), `${prefix}${entry.name}${path.sep}`);
        }
      } else {
        out.push(prefix + entry.name);
      }
    }
  };
  visit(root, '');
  return out.sort();
}

// fs.promises.readdir has no pruning: it walks everything, and skipped folders are filtered out
// of the result afterwards.
async function readdirRecursive(root) {
  const entries = await fs.promises.readdir(root, { recursive: true, withFileTypes: true });
  const out = [];
  for (const entry of entries) {
    if (entry.isDirectory()) continue;
    const folder = path.relative(root, entry.parentPath ?? entry.path);
    const parts = folder === '' ? [] : folder.split(path.sep);
    if (parts.some(isSkippedFolder)) continue;
    out.push([...parts, entry.name].join(path.sep));
  }
  return out.sort();
}

function findList(root) {
  const result = spawnSync(
    'find',
    [
      '-L', root, '-mindepth', '1',
      '(', '-type', 'd', '(', '-name', SKIPPED, '-o', '-name', '.*', ')', '-prune', ')',
      '-o', '!', '-type', 'd', '-print0',
    ],
    { encoding: 'utf8', maxBuffer: SPAWN_MAX_BUFFER },
  );
  if (result.error) throw result.error;
  if (result.status !== 0) throw new Error(`find exited with ${result.status}`);
  const cut = root.length + 1;
  const paths = result.stdout.split('\0');
  paths.pop();
  return toPlatformSeparator(paths.map((p) => p.slice(cut))).sort();
}

let addon = null;
function addonList(root) {
  addon ??= require('./addon').loadAddon().addon;
  return addon.listProjectFiles(root);
}

function fdirBuilder(root) {
  const { fdir } = require('fdir');
  return new fdir()
    .withRelativePaths()
    .exclude((name) => isSkippedFolder(name))
    .crawl(root);
}

// Every contender: `kind` is 'addon', 'js', 'tool' or 'floor'; `list(root)` may return a
// Promise. A floor runs synchronously in the floor addon and times `timed(root)`, which walks
// and sorts as `list` does but returns only the count.
const LIST_CONTENDERS = [
  {
    name: 'addon',
    label: 'addon listProjectFiles',
    kind: 'addon',
    list: addonList,
  },
  {
    name: 'fdirAsync',
    label: 'fdir (async)',
    kind: 'js',
    list: async (root) => toPlatformSeparator(await fdirBuilder(root).withPromise()).sort(),
  },
  {
    name: 'fdirSync',
    label: 'fdir (sync)',
    kind: 'js',
    list: (root) => toPlatformSeparator(fdirBuilder(root).sync()).sort(),
  },
  {
    name: 'tinyglobby',
    label: 'tinyglobby glob **',
    kind: 'js',
    list: async (root) => {
      const { glob } = require('tinyglobby');
      const found = await glob('**', {
        cwd: root,
        dot: true,
        onlyFiles: true,
        ignore: ['**/node_modules/**', '**/.*/**'],
      });
      return toPlatformSeparator(found).sort();
    },
  },
  {
    name: 'readdirRecursive',
    label: 'fs.promises.readdir recursive',
    kind: 'js',
    list: readdirRecursive,
  },
  { name: 'walkSync', label: 'readdirSync walker', kind: 'js', list: walkSync },
  {
    // The least work a single thread can do for the same list (bench/floor), without the array.
    name: 'walkFloor',
    label: 'C walker, 1 thread',
    kind: 'floor',
    load: loadFloor,
    list: (root) => loadFloor().walkFloor(root, true),
    // Timed without making the array, which is the part the floor leaves out.
    timed: (root) => loadFloor().walkFloor(root, false),
  },
  {
    // The floor with the one system call a walk that never enters a directory twice must add:
    // each directory's identity (fstat), which the module reads for its loop rule.
    name: 'walkFloorIdentified',
    label: 'C walker + identity per dir',
    kind: 'floor',
    load: loadFloor,
    list: (root) => loadFloor().walkFloor(root, true, true),
    timed: (root) => loadFloor().walkFloor(root, false, true),
  },
  {
    // The floor of the whole call: the walk with identities, and the array the listing must hand
    // to JavaScript, made by the floor addon from the same paths on the calling thread.
    name: 'walkFloorArray',
    label: 'floor: C walker + identity + array',
    kind: 'floor',
    load: loadFloor,
    list: (root) => loadFloor().walkFloor(root, true, true),
  },
  {
    // The same floor handed over as the module must: walked on the host's worker pool, the
    // array made on the main thread when the work completes.
    name: 'walkFloorAsync',
    label: 'floor on the worker pool + array',
    kind: 'floor',
    load: loadFloor,
    list: (root) => loadFloor().walkFloorAsync(root),
  },
  {
    name: 'walkCore',
    label: "addon's walk and sort alone",
    kind: 'floor',
    load: loadFloor,
    list: (root) => loadFloor().walkCore(root, true),
    timed: (root) => loadFloor().walkCore(root, false),
  },
  { name: 'find', label: 'find -L (pruned)', kind: 'tool', list: findList },
];

module.exports = { LIST_CONTENDERS };
