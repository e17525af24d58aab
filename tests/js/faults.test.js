'use strict';
// Failure paths driven through the fault-injection build: a named Node-API function is made to
// return a chosen status on its N-th call, and the test checks what JavaScript sees.
const test = require('node:test');
const assert = require('node:assert/strict');
const { faultAddonPath, makeTree, runNode } = require('./support');

const addon = require(faultAddonPath);
const { diffSnapshots, listProjectFiles, injectFault, clearFaults } = addon;

// Node-API status numbers used below.
const INVALID_ARG = 1;
const OBJECT_EXPECTED = 2;
const STRING_EXPECTED = 3;
const NUMBER_EXPECTED = 6;
const GENERIC_FAILURE = 9;
const PENDING_EXCEPTION = 10;
const QUEUE_FULL = 15;
const CLOSING = 16;
const BIGINT_EXPECTED = 17;
const WOULD_DEADLOCK = 21;
// No Node-API status has this number, yet napi_status can hold it (its enumerators need five
// bits); a number beyond that range would make the injected value undefined behaviour in C++.
const UNKNOWN_STATUS = 31;
const UNBOUND = 1000;

// Arms each [name, nth, status, times] fault, runs `fn`, and always disarms.
function withFaults(faults, fn) {
  clearFaults();
  for (const [name, nth, status, times = 1] of faults) assert.equal(injectFault(name, nth, status, times), true, name);
  try {
    return fn();
  } finally {
    clearFaults();
  }
}

test('injectFault knows the gated functions only', () => {
  assert.equal(injectFault('napi_create_object', 5, 1), true);
  assert.equal(injectFault('napi_no_such_function', 1, 1), false);
  clearFaults();
  assert.equal(diffSnapshots('a', 'b').added, 1);
});

test('diffSnapshots reports each failing Node-API call', async (t) => {
  const cyclic = {};
  cyclic.self = cyclic;
  const cases = [
    ['call set-up', [['napi_get_cb_info', 1, INVALID_ARG]], ['a', 'b'],
      { code: 'InvalidArg', message: 'Failed to initialize the native function call' }],
    ['string re-read', [['napi_get_value_string_utf8', 2, GENERIC_FAILURE]], ['a', 'b'],
      { code: 'GenericFailure', message: 'Failed to re-read JavaScript value `String` as a string' }],
    ['second string re-read', [['napi_get_value_string_utf8', 4, STRING_EXPECTED]], ['a', 'b'],
      { code: 'StringExpected', message: 'Failed to re-read JavaScript value `String` as a string' }],
    ['kind of a non-string', [['napi_typeof', 1, GENERIC_FAILURE]], [1, 'b'],
      { code: 'GenericFailure', message: '' }],
    ['string form of a number', [['napi_coerce_to_string', 1, NUMBER_EXPECTED]], [1, 'b'],
      { code: 'NumberExpected', message: '' }],
    ['global object', [['napi_get_global', 1, GENERIC_FAILURE]], [{}, 'b'],
      { code: 'GenericFailure', message: 'Get global object from Env failed' }],
    ['JSON lookup', [['napi_get_named_property', 1, OBJECT_EXPECTED]], [{}, 'b'],
      { code: 'ObjectExpected', message: 'Failed to read a named property' }],
    ['stringify lookup', [['napi_get_named_property', 2, GENERIC_FAILURE]], [{}, 'b'],
      { code: 'GenericFailure', message: 'Failed to read a named property' }],
    ['receiver', [['napi_get_undefined', 1, INVALID_ARG]], [{}, 'b'],
      { code: 'GenericFailure', message: 'Get raw this failed' }],
    ['describer compilation', [['napi_run_script', 1, GENERIC_FAILURE]], [{ a: [1] }, 'b'],
      { code: 'GenericFailure', message: '' }],
    ['describer call', [['napi_call_function', 1, WOULD_DEADLOCK]], [{}, 'b'],
      { code: 'WouldDeadlock', message: '' }],
    ['BigInt word count', [['napi_get_value_bigint_words', 1, BIGINT_EXPECTED]], [5n, 'b'],
      { code: 'BigintExpected', message: '' }],
    ['BigInt words', [['napi_get_value_bigint_words', 2, GENERIC_FAILURE]], [2n ** 1000n, 'b'],
      { code: 'GenericFailure', message: '' }],
    ['function name', [['napi_get_named_property', 1, CLOSING]], [function named() {}, 'b'],
      { code: 'Closing', message: '' }],
    ['exception reference', [['napi_create_reference', 1, QUEUE_FULL]], [cyclic, 'b'],
      { code: 'QueueFull', message: 'Create Error reference failed' }],
    ['optional context kind', [['napi_typeof', 1, INVALID_ARG]], ['a', 'b', 2],
      { code: 'InvalidArg', message: 'Failed to convert the JavaScript value into an optional value' }],
    ['context read', [['napi_get_value_uint32', 1, GENERIC_FAILURE]], ['a', 'b', 2],
      { code: 'GenericFailure', message: 'Failed to convert a value of kind Number into an unsigned 32-bit integer' }],
    ['kind of a bad context', [['napi_typeof', 2, GENERIC_FAILURE]], ['a', 'b', '2'],
      { code: 'GenericFailure', message: '' }],
    ['result object', [['napi_create_object', 1, GENERIC_FAILURE]], ['a', 'b'],
      { code: 'GenericFailure', message: '' }],
    ['ASCII result text', [['napi_create_string_latin1', 1, STRING_EXPECTED]], ['a', 'b'],
      { code: 'StringExpected', message: 'Failed to convert a native string into a JavaScript string' }],
    ['non-ASCII result text', [['napi_create_string_utf8', 1, GENERIC_FAILURE]], ['\u00e9', 'b'],
      { code: 'GenericFailure', message: 'Failed to convert a native string into a JavaScript string' }],
    ['added count', [['napi_create_uint32', 1, NUMBER_EXPECTED]], ['a', 'b'],
      { code: 'NumberExpected', message: 'Failed to convert an unsigned 32-bit integer into a JavaScript number' }],
    ['removed count', [['napi_create_uint32', 2, GENERIC_FAILURE]], ['a', 'b'],
      { code: 'GenericFailure', message: 'Failed to convert an unsigned 32-bit integer into a JavaScript number' }],
    ['changed flag', [['napi_get_boolean', 1, UNKNOWN_STATUS]], ['a', 'b'],
      { code: 'Unknown', message: 'Failed to convert a boolean into a JavaScript boolean' }],
    ['text field', [['napi_set_named_property', 1, OBJECT_EXPECTED]], ['a', 'b'],
      { code: 'ObjectExpected', message: 'Failed to set property with field `text`' }],
    ['added field', [['napi_set_named_property', 2, GENERIC_FAILURE]], ['a', 'b'],
      { code: 'GenericFailure', message: 'Failed to set property with field `added`' }],
    ['removed field', [['napi_set_named_property', 3, GENERIC_FAILURE]], ['a', 'b'],
      { code: 'GenericFailure', message: 'Failed to set property with field `removed`' }],
    ['changed field', [['napi_set_named_property', 4, GENERIC_FAILURE]], ['a', 'b'],
      { code: 'GenericFailure', message: 'Failed to set property with field `changed`' }],
    ['identical texts still build the object', [['napi_set_named_property', 1, INVALID_ARG]], ['a', 'a'],
      { code: 'InvalidArg', message: 'Failed to set property with field `text`' }],
  ];
  for (const [name, faults, args, expected] of cases) {
    await t.test(name, () => {
      withFaults(faults, () => assert.throws(() => diffSnapshots(...args), (error) => {
        assert.ok(error instanceof Error);
        assert.deepEqual({ code: error.code, message: error.message }, expected);
        return true;
      }));
    });
  }
});

test('a failed check for one and the same string falls back to reading both', async (t) => {
  const identical = { text: '', added: 0, removed: 0, changed: false };
  const cases = [
    ['strict equality', ['napi_strict_equals', 1, GENERIC_FAILURE]],
    ['kind of the equal values', ['napi_typeof', 1, GENERIC_FAILURE]],
  ];
  for (const [name, fault] of cases) {
    await t.test(name, () => {
      withFaults([fault], () => assert.deepEqual(diffSnapshots('a\nb', 'a\nb'), identical));
      withFaults([fault], () => assert.throws(() => diffSnapshots('a', 'a', 'x'), { code: 'NumberExpected' }));
    });
  }
});

// However little the host can still make, a failed call never returns as if it succeeded.
test('a failure still throws when its error cannot be made in full', async (t) => {
  const reason = 'Failed to initialize the native function call';
  const setUp = ['napi_get_cb_info', 1, INVALID_ARG];
  const cases = [
    ['a PendingException status with nothing pending throws the error itself', [['napi_create_object', 1, PENDING_EXCEPTION]],
      (e) => e instanceof Error && e.code === 'PendingException' && e.message === ''],
    ['the code string fails: an error without code', [setUp, ['napi_create_string_utf8', 1, GENERIC_FAILURE]],
      (e) => e instanceof Error && !('code' in e) && e.message === reason],
    ['the error fails: an error without code', [setUp, ['napi_create_error', 1, GENERIC_FAILURE]],
      (e) => e instanceof Error && !('code' in e) && e.message === reason],
    ['no error at all: the reason', [setUp, ['napi_create_error', 1, GENERIC_FAILURE, 2]], (e) => e === reason],
    ['not even the reason: undefined', [setUp, ['napi_create_string_utf8', 1, GENERIC_FAILURE, 2]], (e) => e === undefined],
  ];
  for (const [name, faults, check] of cases) {
    await t.test(name, () => {
      let thrown = false;
      let value;
      withFaults(faults, () => {
        try {
          diffSnapshots('a', 'b');
        } catch (error) {
          thrown = true;
          value = error;
        }
      });
      assert.ok(thrown, 'the call returned instead of throwing');
      assert.ok(check(value), String(value));
    });
  }
});

test('the module entry reports failed registrations and goes on with the next export', async (t) => {
  const probe = (faults) => runNode(`
    const m = { exports: {} };
    let error = null;
    try { process.dlopen(m, ${JSON.stringify(faultAddonPath)}); } catch (e) { error = { code: e.code, message: e.message }; }
    console.log(JSON.stringify({ error, keys: Object.keys(m.exports).filter((k) => !k.endsWith('Faults') && k !== 'injectFault') }));
  `, { env: { QUILLBAR_FAULTS: faults } });
  const cases = [
    ['first function', 'napi_create_function:1:9',
      { error: { code: 'GenericFailure', message: 'Failed to register function `diff_snapshots`' }, keys: ['listProjectFiles'] }],
    ['second function', 'napi_create_function:2:1',
      { error: { code: 'InvalidArg', message: 'Failed to register function `list_project_files`' }, keys: ['diffSnapshots'] }],
    ['first export', 'napi_set_named_property:1:2',
      { error: { code: 'ObjectExpected', message: 'Failed to register export `diffSnapshots`' }, keys: ['listProjectFiles'] }],
    ['second export', 'napi_set_named_property:2:9',
      { error: { code: 'GenericFailure', message: 'Failed to register export `listProjectFiles`' }, keys: ['diffSnapshots'] }],
    ['both functions: the first failure wins', 'napi_create_function:1:9:2',
      { error: { code: 'GenericFailure', message: 'Failed to register function `diff_snapshots`' }, keys: [] }],
    ['function then export: the first failure wins', 'napi_create_function:1:3,napi_set_named_property:1:1',
      { error: { code: 'StringExpected', message: 'Failed to register function `diff_snapshots`' }, keys: [] }],
  ];
  for (const [name, faults, expected] of cases) {
    await t.test(name, () => {
      const result = probe(faults);
      assert.equal(result.status, 0, result.stderr);
      assert.deepEqual(JSON.parse(result.stdout), expected);
    });
  }
});

test('internal faults end the process with a diagnostic on standard error', async (t) => {
  const cases = [
    ['exception state query', 'napi_is_exception_pending:1:9', 'diffSnapshots(1, "x")', 'pending JavaScript exception'],
    ['taking the exception', 'napi_get_and_clear_last_exception:1:9', 'const c = {}; c.c = c; diffSnapshots(c, "x")', 'pending JavaScript exception'],
    ['a function the host lacks', `napi_create_object:1:${UNBOUND}`, 'diffSnapshots("a", "b")', 'Node-API symbol has not been loaded'],
    ['a host that can throw nothing', 'napi_get_cb_info:1:1,napi_throw:1:9', 'diffSnapshots("a", "b")', 'cannot throw'],
  ];
  for (const [name, faults, call, diagnostic] of cases) {
    await t.test(name, () => {
      const result = runNode(`
        const { diffSnapshots } = require(${JSON.stringify(faultAddonPath)});
        ${call};
        console.log('survived');
      `, { env: { QUILLBAR_FAULTS: faults } });
      assert.equal(result.stdout, '');
      assert.notEqual(result.status, 0);
      assert.ok(result.stderr.includes(diagnostic), result.stderr);
    });
  }
});

test('listProjectFiles throws at once when setting up its work fails', async (t) => {
  const cases = [
    ['call set-up', [['napi_get_cb_info', 1, INVALID_ARG]], { code: 'InvalidArg', message: 'Failed to initialize the native function call' }],
    ['root re-read', [['napi_get_value_string_utf8', 2, GENERIC_FAILURE]], { code: 'GenericFailure', message: 'Failed to re-read JavaScript value `String` as a string' }],
    ['resource object', [['napi_create_object', 1, GENERIC_FAILURE]], { code: 'GenericFailure', message: '' }],
    ['promise', [['napi_create_promise', 1, INVALID_ARG]], { code: 'InvalidArg', message: '' }],
    ['resource name', [['napi_create_string_utf8', 1, STRING_EXPECTED]], { code: 'StringExpected', message: '' }],
    ['async work', [['napi_create_async_work', 1, GENERIC_FAILURE]], { code: 'GenericFailure', message: '' }],
    ['queueing', [['napi_queue_async_work', 1, QUEUE_FULL]], { code: 'QueueFull', message: '' }],
  ];
  for (const [name, faults, expected] of cases) {
    await t.test(name, () => {
      withFaults(faults, () => assert.throws(() => listProjectFiles(__dirname), expected));
    });
  }
});

test('listProjectFiles rejects when the completion cannot build the array', async (t) => {
  // Paths of this folder are ASCII and become strings through the Latin-1 function. The tree
  // lists 'a.txt' first, then a path beyond ASCII, the second string that goes through the
  // UTF-8 function (the resource name was the first).
  const ascii = __dirname;
  const tree = makeTree(['a.txt', '\u00e9.txt']);
  t.after(tree.remove);
  const STRING_RESULT = 'Failed to convert a native string into a JavaScript string';
  const cases = [
    ['host status', ascii, [['complete_status', 1, GENERIC_FAILURE]], { code: 'GenericFailure', message: '' }],
    ['unknown host status', ascii, [['complete_status', 1, UNKNOWN_STATUS]], { code: 'Unknown', message: '' }],
    ['array', ascii, [['napi_create_array_with_length', 1, GENERIC_FAILURE]], { code: 'GenericFailure', message: 'Failed to create the result array' }],
    ['first path string', ascii, [['napi_create_string_latin1', 1, STRING_EXPECTED]], { code: 'StringExpected', message: STRING_RESULT }],
    ['path string beyond ASCII', tree.root, [['napi_create_string_utf8', 2, GENERIC_FAILURE]], { code: 'GenericFailure', message: STRING_RESULT }],
    ['second element', ascii, [['napi_set_element', 2, INVALID_ARG]], { code: 'InvalidArg', message: 'Failed to set element with index `1`' }],
  ];
  for (const [name, root, faults, expected] of cases) {
    await t.test(name, async () => {
      clearFaults();
      for (const fault of faults) injectFault(...fault, 1);
      try {
        await assert.rejects(listProjectFiles(root), expected);
      } finally {
        clearFaults();
      }
    });
  }
});

test('listProjectFiles still rejects when its error cannot be made in full', async (t) => {
  const cases = [
    ['an error without code', [['napi_create_error', 1, GENERIC_FAILURE]],
      (e) => e instanceof Error && !('code' in e) && e.message === 'Failed to create the result array'],
    ['the reason alone', [['napi_create_error', 1, GENERIC_FAILURE, 2]], (e) => e === 'Failed to create the result array'],
  ];
  for (const [name, faults, check] of cases) {
    await t.test(name, async () => {
      clearFaults();
      injectFault('napi_create_array_with_length', 1, GENERIC_FAILURE, 1);
      for (const fault of faults) injectFault(...fault);
      try {
        await assert.rejects(listProjectFiles(__dirname), (e) => check(e));
      } finally {
        clearFaults();
      }
    });
  }
});

test('a root that cannot be listed still rejects when its fs error cannot be made', async (t) => {
  const missing = `${__dirname}/missing`;
  // The error's code and message strings come first, then the errno number and the fields.
  const cases = [
    ['errno', [['napi_create_int32', 1, GENERIC_FAILURE]], { code: 'GenericFailure', message: '' }],
    ['path field', [['napi_set_named_property', 3, INVALID_ARG]], { code: 'InvalidArg', message: 'Failed to set property with field `path`' }],
    ['TypeError of a NUL', [['napi_create_type_error', 1, GENERIC_FAILURE]], { code: 'GenericFailure', message: '' }],
  ];
  for (const [name, faults, expected] of cases) {
    await t.test(name, async () => {
      clearFaults();
      for (const fault of faults) injectFault(...fault, 1);
      try {
        await assert.rejects(listProjectFiles(name.includes('NUL') ? `${missing}\0` : missing), expected);
      } finally {
        clearFaults();
      }
    });
  }
});

test('a completion reported as cancelled leaves the Promise pending', async () => {
  clearFaults();
  injectFault('complete_status', 1, 11, 1);
  let settled = false;
  listProjectFiles(__dirname).then(() => { settled = true; }, () => { settled = true; });
  await new Promise((resolve) => setTimeout(resolve, 300));
  clearFaults();
  assert.equal(settled, false);
  // Later calls are unaffected.
  assert.ok((await addon.listProjectFiles(__dirname)).length > 0);
});
