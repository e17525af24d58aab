'use strict';
// A tree that changes while it is walked: a second process creates, renames and deletes
// files, directories and links under a known set of names while listings run back to back
// and many at once. Every listing must resolve, sorted, with only paths that can exist and
// with every path of the part of the tree that never changes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addonPath, makeTree, runChild, cleanReport } = require('./harness');
const names = require('./child/tree_names');

const { listProjectFiles } = require(addonPath);

// Long enough for tens of thousands of changes and listings on a slow machine.
const MUTATION_MS = 8_000;
// Listings started together, to have several walks inside the changing tree at once.
const IN_FLIGHT = 8;

// Checks one listing; returns how many of its paths lay in the changing part.
function checkListing(list) {
  assert.deepEqual([...list].sort(), list, 'listing is sorted');
  const unknown = list.filter((entry) => !names.allowedPaths.has(entry));
  assert.deepEqual(unknown, [], 'only paths that can exist');
  const present = new Set(list);
  const missing = names.stablePaths.filter((entry) => !present.has(entry));
  assert.deepEqual(missing, [], 'every unchanging path');
  return list.length - names.stablePaths.length;
}

test('listings of a tree that another process keeps changing', { timeout: 90_000 }, async (t) => {
  const tree = makeTree(names.stableFiles);
  const mutator = runChild('mutate_tree.js', { root: tree.root, durationMs: MUTATION_MS, seed: 20240917 });
  let done = false;
  const stop = () => { done = true; };
  mutator.then(stop, stop);
  let listings = 0;
  let changingSeen = 0;
  try {
    while (!done) {
      const lists = await Promise.all(Array.from({ length: IN_FLIGHT }, () => listProjectFiles(tree.root)));
      for (const list of lists) changingSeen += checkListing(list);
      listings += lists.length;
    }
  } finally {
    // The tree can only be removed once nothing writes into it any more.
    await mutator;
    tree.remove();
  }
  const { made } = cleanReport(await mutator);
  t.diagnostic(`${listings} listings while ${made} changes were made; ${changingSeen} changing paths seen`);
  assert.ok(made > 1000 && changingSeen > 1000, 'the tree did change under the listings');
});
