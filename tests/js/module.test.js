'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const { addonPath, addonOverridden, runNode } = require('./support');

const addon = require(addonPath);

test('exports exactly the two functions, in order, named after their keys', () => {
  assert.deepEqual(Object.keys(addon), ['diffSnapshots', 'listProjectFiles']);
  assert.equal(addon.diffSnapshots.name, 'diffSnapshots');
  assert.equal(addon.listProjectFiles.name, 'listProjectFiles');
  assert.equal(typeof addon.diffSnapshots, 'function');
});

test('the package entry re-exports the addon', { skip: addonOverridden && 'the package entry loads build/Release' }, () => {
  const pkg = require('../..');
  assert.equal(pkg.diffSnapshots, addon.diffSnapshots);
  assert.equal(pkg.listProjectFiles, addon.listProjectFiles);
});

test('a worker thread gets its own functions that work independently', async () => {
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const addon = require(workerData);
    addon.listProjectFiles(process.cwd()).then((files) => {
      parentPort.postMessage({
        keys: Object.keys(addon),
        diff: addon.diffSnapshots('a\\nb', 'a\\nc', 0),
        isArray: Array.isArray(files),
      });
    });`;
  const worker = new Worker(source, { eval: true, workerData: addonPath });
  // Listened for from the start: a worker that posts and ends at once may deliver its message
  // and its exit in one turn of the loop, before code awaiting the message could listen.
  const exited = new Promise((resolve) => worker.once('exit', resolve));
  const message = await new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  await exited;
  assert.deepEqual(message.keys, ['diffSnapshots', 'listProjectFiles']);
  assert.deepEqual(message.diff, { text: '…\n- b\n+ c\n1 added, 1 removed', added: 1, removed: 1, changed: true });
  assert.equal(message.isArray, true);
  assert.equal(addon.diffSnapshots('x', 'x').changed, false);
});

test('a process that only loads the module exits by itself', () => {
  const result = runNode(`require(${JSON.stringify(addonPath)}); console.log('loaded')`, { timeout: 10_000 });
  assert.equal(result.signal, null);
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout.trim(), 'loaded');
});

test('several environments load and use the module at once', async () => {
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const addon = require(workerData);
    let added = 0;
    for (let i = 0; i < 200; i++) added += addon.diffSnapshots('a', 'a\\nb').added;
    parentPort.postMessage(added);`;
  const runs = Array.from({ length: 4 }, () => new Promise((resolve, reject) => {
    const worker = new Worker(source, { eval: true, workerData: addonPath });
    worker.once('message', resolve);
    worker.once('error', reject);
  }));
  assert.deepEqual(await Promise.all(runs), [200, 200, 200, 200]);
});
