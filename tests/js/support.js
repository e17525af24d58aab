'use strict';
// Shared helpers of the JavaScript tests: the addon builds and running code in a child process.
const { execFile, spawnSync } = require('node:child_process');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
// The sanitizer run points these at its own builds; by default the tests load the usual ones.
const addonPath = process.env.QUILLBAR_TEST_ADDON ||
  path.join(root, 'build', 'Release', 'quillbar_native.node');
const faultAddonPath = process.env.QUILLBAR_TEST_FAULT_ADDON ||
  path.join(root, 'build', 'tests', 'quillbar_native_faults.node');
// True when the tests load another addon than the one the package entry finds.
const addonOverridden = Boolean(process.env.QUILLBAR_TEST_ADDON);

// A command that child Node processes are started through, as a JSON array of words: under an
// emulator (["qemu-aarch64", "-L", "/usr/aarch64-linux-gnu"]) the kernel cannot start a foreign
// binary by itself. Empty by default.
const nodePrefix = process.env.QUILLBAR_TEST_NODE_PREFIX ? JSON.parse(process.env.QUILLBAR_TEST_NODE_PREFIX) : [];
if (!Array.isArray(nodePrefix) || !nodePrefix.every((word) => typeof word === 'string')) {
  throw new Error('QUILLBAR_TEST_NODE_PREFIX must be a JSON array of strings');
}
// True when child processes run under such a prefix, where programs that start the host's own
// Node (npm and the scripts it runs) would not test this Node.
const nodeEmulated = nodePrefix.length > 0;

// The [command, args] that run this Node with `args`.
function nodeCommand(args) {
  return nodeEmulated ? [nodePrefix[0], [...nodePrefix.slice(1), process.execPath, ...args]] : [process.execPath, args];
}

// Runs `source` in a fresh Node process, started with Node's `flags`, and returns its exit status
// and output.
function runNode(source, { env = {}, flags = [], timeout = 30_000 } = {}) {
  const result = spawnSync(...nodeCommand([...flags, '-e', source]), {
    env: { ...process.env, ...env },
    encoding: 'utf8',
    timeout,
  });
  return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr };
}

// As runNode, without blocking: a Promise of the same result, so that children run side by side.
function runNodeAsync(source, { env = {}, flags = [], timeout = 30_000 } = {}) {
  const [command, args] = nodeCommand([...flags, '-e', source]);
  return new Promise((resolve) => {
    execFile(command, args, { env: { ...process.env, ...env }, encoding: 'utf8', timeout, maxBuffer: 1 << 26 },
      (error, stdout, stderr) => resolve({ status: error ? error.code ?? null : 0, signal: error?.signal ?? null, stdout, stderr }));
  });
}

// Lines joined by single line feeds, none at the end.
const lines = (...items) => items.join('\n');

module.exports = { root, addonPath, addonOverridden, faultAddonPath, nodeCommand, nodeEmulated, runNode, runNodeAsync, lines };

const fs = require('node:fs');
const os = require('node:os');

// Makes a fresh temporary tree from relative paths ('dir/' is a directory, anything else a
// file holding its own name) and links ({ link, target }); returns its root and a remover.
function makeTree(entries) {
  const rootDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-tree-'));
  for (const entry of entries) {
    if (typeof entry === 'object' && !Buffer.isBuffer(entry)) {
      const at = path.join(rootDir, entry.link);
      fs.mkdirSync(path.dirname(at), { recursive: true });
      fs.symlinkSync(entry.target, at);
      continue;
    }
    if (Buffer.isBuffer(entry)) {
      fs.writeFileSync(Buffer.concat([Buffer.from(rootDir + path.sep), entry]), 'x');
      continue;
    }
    const at = path.join(rootDir, entry);
    if (entry.endsWith('/')) {
      fs.mkdirSync(at, { recursive: true });
    } else {
      fs.mkdirSync(path.dirname(at), { recursive: true });
      fs.writeFileSync(at, entry);
    }
  }
  return { root: rootDir, remove: () => fs.rmSync(rootDir, { recursive: true, force: true }) };
}

// What the file system under test can hold, found by trying it once in a scratch folder (some
// systems lack it: Windows without the right to create links, Wine, which accepts the call and
// creates nothing, or names that UTF-16 cannot carry). Each is a reason to skip, or false.
const probes = new Map();
function probe(name, reason, attempt) {
  if (!probes.has(name)) {
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-probe-'));
    let works = false;
    try {
      works = attempt(scratch);
    } catch {
      works = false;
    } finally {
      fs.rmSync(scratch, { recursive: true, force: true });
    }
    probes.set(name, works ? false : reason);
  }
  return probes.get(name);
}

// Directory and file links, relative targets, as makeTree's { link, target } entries make them.
const noSymlinks = () => probe('symlink', 'this file system creates no symbolic links', (scratch) => {
  fs.mkdirSync(path.join(scratch, 'dir'));
  fs.writeFileSync(path.join(scratch, 'dir', 'file'), '');
  fs.symlinkSync('dir', path.join(scratch, 'dir-link'));
  fs.symlinkSync(path.join('dir', 'file'), path.join(scratch, 'file-link'));
  return fs.lstatSync(path.join(scratch, 'dir-link')).isSymbolicLink() &&
    fs.readdirSync(path.join(scratch, 'dir-link')).includes('file') &&
    fs.lstatSync(path.join(scratch, 'file-link')).isSymbolicLink();
});

// A name that is not valid UTF-8, kept byte for byte.
const noNonUtf8Names = () => probe('non-utf8', 'this file system cannot hold names that are not valid UTF-8', (scratch) => {
  const name = Buffer.from([0x61, 0xff, 0x62]);
  fs.writeFileSync(Buffer.concat([Buffer.from(scratch + path.sep), name]), '');
  return fs.readdirSync(scratch, { encoding: 'buffer' }).some((entry) => entry.equals(name));
});

// Whether names that differ only in case are different files.
const caseSensitiveNames = () => probe('case', 'this file system tells names apart by case', (scratch) => {
  fs.writeFileSync(path.join(scratch, 'name'), '');
  return fs.existsSync(path.join(scratch, 'NAME'));
});

module.exports.makeTree = makeTree;
module.exports.caseSensitiveNames = caseSensitiveNames;
module.exports.noSymlinks = noSymlinks;
module.exports.noNonUtf8Names = noNonUtf8Names;
