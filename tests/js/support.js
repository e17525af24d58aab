'use strict';
// Shared helpers of the JavaScript tests: the addon builds and running code in a child process.
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const addonPath = path.join(root, 'build', 'Release', 'quillbar_native.node');
const faultAddonPath = path.join(root, 'build', 'tests', 'quillbar_native_faults.node');

// Runs `source` in a fresh Node process and returns its exit status and output.
function runNode(source, { env = {}, timeout = 30_000 } = {}) {
  const result = spawnSync(process.execPath, ['-e', source], {
    env: { ...process.env, ...env },
    encoding: 'utf8',
    timeout,
  });
  return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr };
}

// Lines joined by single line feeds, none at the end.
const lines = (...items) => items.join('\n');

module.exports = { root, addonPath, faultAddonPath, runNode, lines };
