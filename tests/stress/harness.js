'use strict';
// Shared helpers of the stress tests: child processes that may crash, hang or need V8 flags,
// and the checks of how they ended. A child that outlives its time limit is killed by its pid.
const { spawn } = require('node:child_process');
const path = require('node:path');
const assert = require('node:assert/strict');
const { addonPath, makeTree } = require('../js/support');

const childDir = path.join(__dirname, 'child');

// Runs child/<script> in a fresh Node with `execArgv` and a JSON `config` as its argument,
// with `env` added to the environment and, given `fileLimit`, under `ulimit -n fileLimit`;
// resolves with its exit status, signal, output and whether it was killed for taking too long.
function runChild(script, config = {}, { execArgv = [], timeout = 120_000, env = {}, fileLimit } = {}) {
  return new Promise((resolve, reject) => {
    const args = [...execArgv, path.join(childDir, script), JSON.stringify({ addonPath, ...config })];
    const [command, commandArgs] = fileLimit === undefined
      ? [process.execPath, args]
      : ['bash', ['-c', `ulimit -n ${fileLimit} && exec "$0" "$@"`, process.execPath, ...args]];
    const child = spawn(command, commandArgs, {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    let timedOut = false;
    child.stdout.setEncoding('utf8').on('data', (chunk) => { stdout += chunk; });
    child.stderr.setEncoding('utf8').on('data', (chunk) => { stderr += chunk; });
    const timer = setTimeout(() => {
      timedOut = true;
      child.kill('SIGKILL');
    }, timeout);
    child.once('error', reject);
    child.once('close', (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stdout, stderr, timedOut });
    });
  });
}

// Asserts that a child ran to its end by itself and returns the JSON of its last output line.
function cleanReport(result) {
  const detail = `status ${result.status}, signal ${result.signal}, timed out ${result.timedOut}\n` +
    `stderr:\n${result.stderr.slice(-4000)}\nstdout:\n${result.stdout.slice(-4000)}`;
  assert.ok(!result.timedOut && result.signal === null && result.status === 0, detail);
  const last = result.stdout.trim().split('\n').pop();
  return JSON.parse(last);
}

module.exports = { addonPath, makeTree, runChild, cleanReport };
