'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { Worker } = require('node:worker_threads');
const { root, addonOverridden, runNode } = require('./support');

// The async form loads the addon through the package entry, which finds build/Release.
const skip = addonOverridden && 'the async form loads the addon the package entry finds';
const { diffSnapshots, diffSnapshotsAsync } = skip ? {} : require(root);
const { testHooks, AbortError } = skip ? {} : require(path.join(root, 'lib', 'diff_async.js'));

// A text of `count` numbered lines, long enough together with another to go to the worker.
const numbered = (count, label = 'line') => Array.from({ length: count }, (_, i) => `${label} ${i}`).join('\n');
const big = numbered(2000);
const bigEdited = big.replace('line 700\n', 'line 700 edited\n');

// Writes a worker script to a temporary file and makes the next worker start from it.
function useWorkerScript(source) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-worker-'));
  const file = path.join(dir, 'worker.js');
  fs.writeFileSync(file, source);
  const previous = testHooks.workerFile;
  testHooks.workerFile = file;
  return () => {
    testHooks.workerFile = previous;
    fs.rmSync(dir, { recursive: true, force: true });
  };
}

// Ends the current worker (only when it is idle), so that the next call starts a new one.
async function dropIdleWorker() {
  const worker = testHooks.worker;
  if (!worker) return;
  const controller = new AbortController();
  // The only way to discard a worker is to abort the call it runs.
  const pending = diffSnapshotsAsync(big, bigEdited, 0, { signal: controller.signal });
  controller.abort();
  await assert.rejects(pending, { name: 'AbortError' });
  assert.notEqual(testHooks.worker, worker);
}

test('resolves with what diffSnapshots returns, inline and on the worker', { skip }, async () => {
  // Equal texts are answered without the worker, however long they are.
  const equal = (big + '\n').slice(0, -1);
  assert.deepEqual(await diffSnapshotsAsync(big, equal), { text: '', added: 0, removed: 0, changed: false });
  assert.equal(testHooks.worker, null);
  const cases = [
    ['', '', undefined],
    ['a\nb', 'a\nc', 0],
    ['same', 'same', null],
    [big, bigEdited, undefined],
    [big, bigEdited, 1.5],
    [big, numbered(1500, 'other'), -1],
    [big, big, 2],
    ['\u{1F600}\ud800\nx'.repeat(3000), 'y\u00e9\n'.repeat(2000), 1],
  ];
  for (const [oldSnapshot, newSnapshot, context] of cases) {
    assert.deepEqual(await diffSnapshotsAsync(oldSnapshot, newSnapshot, context), diffSnapshots(oldSnapshot, newSnapshot, context));
  }
  assert.ok(big.length + bigEdited.length > testHooks.INLINE_LENGTH, 'the worker was used');
  assert.notEqual(testHooks.worker, null);
  const esm = await import(pathToFileURL(path.join(root, 'index.mjs')).href);
  assert.equal(esm.diffSnapshotsAsync, diffSnapshotsAsync);
  assert.equal(esm.default.diffSnapshotsAsync, diffSnapshotsAsync);
});

test('wrong arguments throw at once what diffSnapshots throws', { skip }, () => {
  const cyclic = {};
  cyclic.self = cyclic;
  const thrown = new Error('from toJSON');
  const cases = [
    [undefined, 'a'],
    [42, 'a'],
    [big, null],
    [big, { toJSON: () => { throw thrown; } }],
    [big, bigEdited, '3'],
    [big, bigEdited, cyclic],
    ['x', 'x', true],
  ];
  for (const args of cases) {
    let expected;
    try {
      diffSnapshots(...args);
    } catch (error) {
      expected = error;
    }
    assert.ok(expected, `diffSnapshots throws for ${String(args[2])}`);
    assert.throws(() => diffSnapshotsAsync(...args), (error) => {
      if (expected === thrown) return error === thrown;
      assert.deepEqual([error.constructor, error.code, error.message], [expected.constructor, expected.code, expected.message]);
      return true;
    });
  }
  for (const options of [5, 'signal', { signal: {} }, { signal: null }]) {
    assert.throws(() => diffSnapshotsAsync('a', 'b', 0, options), { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' });
  }
});

test('an abort rejects at once with an AbortError, before or during the call', { skip }, async () => {
  const reason = new Error('stop');
  const worker = testHooks.worker;
  await assert.rejects(diffSnapshotsAsync(big, bigEdited, 0, { signal: AbortSignal.abort(reason) }),
    (error) => error instanceof AbortError && error.name === 'AbortError' && error.code === 'ABORT_ERR' && error.cause === reason);
  assert.equal(testHooks.worker, worker, 'an aborted signal does no work');

  // Aborting the running call rejects within the abort itself and discards that worker; a call
  // waiting behind it moves to a new worker and gets its own result.
  const controller = new AbortController();
  const running = diffSnapshotsAsync(big, numbered(2000, 'other'), 0, { signal: controller.signal });
  const waiting = diffSnapshotsAsync(big, bigEdited, 1);
  const busy = testHooks.worker;
  let settled = false;
  running.catch(() => {}).finally(() => { settled = true; });
  controller.abort('no longer needed');
  await null;
  await null;
  assert.equal(settled, true);
  await assert.rejects(running, { name: 'AbortError', cause: 'no longer needed' });
  assert.notEqual(testHooks.worker, busy);
  assert.deepEqual(await waiting, diffSnapshots(big, bigEdited, 1));

  // Aborting a call that still waits leaves the worker alone.
  const second = new AbortController();
  const first = diffSnapshotsAsync(big, bigEdited, 2);
  const queued = diffSnapshotsAsync(big, bigEdited, 3, { signal: second.signal });
  const current = testHooks.worker;
  second.abort();
  await assert.rejects(queued, { name: 'AbortError' });
  assert.deepEqual(await first, diffSnapshots(big, bigEdited, 2));
  assert.equal(testHooks.worker, current);
});

test('many calls in flight each get their own result', { skip }, async () => {
  const controllers = [];
  const calls = Array.from({ length: 24 }, (_, i) => {
    const edited = big.replace(`line ${i * 50}\n`, `line ${i} changed\n`);
    const controller = new AbortController();
    controllers.push(controller);
    const promise = diffSnapshotsAsync(big, edited, i % 4, { signal: controller.signal });
    return { promise, expected: diffSnapshots(big, edited, i % 4), aborted: i % 5 === 3 };
  });
  calls.forEach((call, i) => call.aborted && controllers[i].abort());
  const outcomes = await Promise.allSettled(calls.map((call) => call.promise));
  outcomes.forEach((outcome, i) => {
    if (calls[i].aborted) assert.equal(outcome.reason.name, 'AbortError');
    else assert.deepEqual(outcome.value, calls[i].expected, `call ${i}`);
  });
});

test('a worker that exits or throws fails its call, and the next call gets a new worker', { skip }, async () => {
  const scripts = [
    ['process.exit(3)', { code: 'WorkerFailed', message: 'The diff worker thread exited with code 3' }],
    ["throw new Error('broken')", (error) => error.code === 'WorkerFailed' &&
      error.message === 'The diff worker thread threw: broken' && error.cause.message === 'broken'],
  ];
  for (const [body, expected] of scripts) {
    await dropIdleWorker();
    const restore = useWorkerScript(`require('node:worker_threads').parentPort.on('message', () => { ${body}; });`);
    try {
      await assert.rejects(diffSnapshotsAsync(big, bigEdited), expected);
    } finally {
      restore();
    }
    assert.equal(testHooks.worker, null);
    assert.deepEqual(await diffSnapshotsAsync(big, bigEdited), diffSnapshots(big, bigEdited));
  }
  // A worker that cannot even start.
  await dropIdleWorker();
  const restore = useWorkerScript("throw new Error('no addon here');");
  try {
    await assert.rejects(diffSnapshotsAsync(big, bigEdited), { code: 'WorkerFailed', message: 'The diff worker thread threw: no addon here' });
  } finally {
    restore();
  }
});

test('works from inside a worker thread', { skip }, async () => {
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const { diffSnapshotsAsync } = require(workerData.root);
    diffSnapshotsAsync(workerData.big, workerData.bigEdited, 1).then((result) => parentPort.postMessage(result));`;
  const worker = new Worker(source, { eval: true, workerData: { root, big, bigEdited } });
  const message = await new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  assert.deepEqual(message, diffSnapshots(big, bigEdited, 1));
});

test('a pending call keeps the process alive, an idle worker does not', { skip }, () => {
  const source = `
    const { diffSnapshotsAsync } = require(${JSON.stringify(root)});
    const text = Array.from({ length: 3000 }, (_, i) => 'line ' + i).join('\\n');
    diffSnapshotsAsync(text, text + '\\nend').then((result) => console.log(result.added));`;
  const result = runNode(source, { timeout: 20_000 });
  assert.equal(result.signal, null, 'the process exits by itself');
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout.trim(), '1');
});
