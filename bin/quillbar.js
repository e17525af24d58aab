#!/usr/bin/env node
'use strict';
// Command-line front end: `quillbar diff OLD NEW [--context N]` and `quillbar ls [-0] [DIR]`.
// Exit status as for diff(1): 0 equal, 1 different, 2 trouble. Output to a pipe that the
// reader closed ends the command quietly with the status it had.
const buffer = require('node:buffer');
const fs = require('node:fs');
const path = require('node:path');
const { getSystemErrorMap, parseArgs } = require('node:util');

const USAGE = `usage: quillbar diff OLD_FILE NEW_FILE [-U N | --context N]   (either file may be - for standard input)
       quillbar ls [-0 | --null] [DIR]
       quillbar --version | --help`;

// diff tools judge a file binary by a NUL byte among its first bytes; this many, as git does.
const BINARY_PROBE_BYTES = 8000;
// Reads of the rest of an input, and of binary inputs, which are compared a chunk at a time.
const CHUNK_BYTES = 1 << 20;
// The most UTF-16 units a string can hold. A text of more UTF-8 bytes than this may not fit,
// and its diff needs the whole text as one string.
const MAX_TEXT_BYTES = buffer.constants.MAX_STRING_LENGTH;

class UsageError extends Error {}

// Colours for the change markers, used only on a terminal and when NO_COLOR is unset.
const COLOURS = { '+': '\x1b[32m', '-': '\x1b[31m', '…': '\x1b[2m' };
const RESET = '\x1b[0m';

function useColour(stream) {
  return Boolean(stream.isTTY) && !('NO_COLOR' in process.env && process.env.NO_COLOR !== '');
}

function colourise(text) {
  const lines = text.split('\n');
  const closing = lines.length - 1;
  return lines
    .map((line, index) => {
      const colour = index < closing ? COLOURS[line[0]] : undefined;
      return colour ? `${colour}${line}${RESET}` : line;
    })
    .join('\n');
}

// A context given as a separate word that starts with a dash, such as `--context -1`, is that
// option's value: parseArgs would take it for an option and give a muddled message.
function joinDashedContext(argv) {
  const joined = [];
  for (let i = 0; i < argv.length; ++i) {
    if ((argv[i] === '--context' || argv[i] === '-U') && /^-\d/.test(argv[i + 1] ?? '')) {
      joined.push(`--context=${argv[i + 1]}`);
      i += 1;
    } else {
      joined.push(argv[i]);
    }
  }
  return joined;
}

function parseCommandLine(argv) {
  try {
    return parseArgs({
      args: joinDashedContext(argv),
      allowPositionals: true,
      options: {
        context: { type: 'string', short: 'U' },
        null: { type: 'boolean', short: '0' },
        help: { type: 'boolean', short: 'h' },
        version: { type: 'boolean' },
      },
    });
  } catch (error) {
    // parseArgs explains itself in a few sentences; the first says what is wrong.
    throw new UsageError(error.message.split(/\.\s/)[0].replace(/\.$/, ''));
  }
}

function parseContext(value) {
  if (value === undefined) return undefined;
  if (!/^\d+$/.test(value) || Number(value) > 4294967295) {
    throw new UsageError(`the context must be a non-negative integer of at most 4294967295, got ${value || 'nothing'}`);
  }
  return Number(value);
}

// The system's words for an error code, as strerror(3) puts them: "No such file or directory".
function systemWords(code) {
  for (const [name, words] of getSystemErrorMap().values()) {
    if (name === code) return words.charAt(0).toUpperCase() + words.slice(1);
  }
  return undefined;
}

// An error about `name` that names the condition in words and by its code, as in
// "missing.txt: No such file or directory (ENOENT)".
function fileError(name, error) {
  if (typeof error.code !== 'string') return new Error(`${name}: ${error.message}`);
  const words = error.code === 'EISDIR' ? 'Is a directory' : systemWords(error.code) ?? error.message;
  return new Error(`${name}: ${words} (${error.code})`);
}

// Node replaces a closed standard input with /dev/null opened for reading and writing, which
// a redirection from /dev/null never is; Linux shows the mode in /proc. Elsewhere a closed
// standard input cannot be told from an empty one.
function stdinClosed() {
  try {
    const nul = fs.statSync('/dev/null');
    const stdin = fs.fstatSync(0);
    if (stdin.dev !== nul.dev || stdin.ino !== nul.ino) return false;
    const flags = /^flags:\s*([0-7]+)$/m.exec(fs.readFileSync('/proc/self/fdinfo/0', 'utf8'));
    return flags !== null && (parseInt(flags[1], 8) & 3) === 2;
  } catch {
    return false;
  }
}

// One input of diff: its name, descriptor, size when it is a regular file, and the bytes read.
function openInput(name) {
  try {
    if (name === '-' && stdinClosed()) throw Object.assign(new Error('closed'), { code: 'EBADF' });
    const fd = name === '-' ? 0 : fs.openSync(name, 'r');
    const stat = fs.fstatSync(fd);
    if (stat.isDirectory()) throw Object.assign(new Error('directory'), { code: 'EISDIR' });
    return { name, fd, size: stat.isFile() ? stat.size : undefined, bytes: Buffer.alloc(0) };
  } catch (error) {
    throw fileError(name, error);
  }
}

function closeInput(input) {
  if (input.fd !== 0) fs.closeSync(input.fd);
}

// The next bytes of `input`, up to `count`, fewer only at its end.
function readUpTo(input, count) {
  const bytes = Buffer.allocUnsafe(count);
  let filled = 0;
  try {
    while (filled < count) {
      const read = fs.readSync(input.fd, bytes, filled, count - filled, null);
      if (read === 0) break;
      filled += read;
    }
  } catch (error) {
    throw fileError(input.name, error);
  }
  return bytes.subarray(0, filled);
}

const tooLarge = (input, size) => new Error(`${input.name}: too large to compare as text: ` +
  `${size === undefined ? `more than ${MAX_TEXT_BYTES}` : size} bytes, where a JavaScript string holds at most ${MAX_TEXT_BYTES}`);

// Reads the rest of a text input, refusing one that cannot become a JavaScript string before
// reading it whole: a regular file by its size, any other input once it has gone past the bound.
function readText(input) {
  if (input.size !== undefined && input.size > MAX_TEXT_BYTES) throw tooLarge(input, input.size);
  const parts = [input.bytes];
  let length = input.bytes.length;
  for (;;) {
    const wanted = input.size !== undefined && input.size > length ? input.size - length : CHUNK_BYTES;
    const part = readUpTo(input, Math.min(wanted, MAX_TEXT_BYTES + 1 - length));
    if (part.length === 0) break;
    parts.push(part);
    length += part.length;
    if (length > MAX_TEXT_BYTES) throw tooLarge(input);
  }
  return Buffer.concat(parts, length);
}

// Whether two binary inputs hold the same bytes, read a chunk at a time from where their
// probes ended; regular files of different sizes differ without a read.
function sameBinary(before, after) {
  if (!before.bytes.equals(after.bytes)) return false;
  if (before.size !== undefined && after.size !== undefined && before.size !== after.size) return false;
  for (;;) {
    const next = [readUpTo(before, CHUNK_BYTES), readUpTo(after, CHUNK_BYTES)];
    if (!next[0].equals(next[1])) return false;
    if (next[0].length === 0) return true;
  }
}

const isBinary = (bytes) => bytes.includes(0);

function runDiff(files, values, { diffSnapshots }) {
  if (values.null) throw new UsageError('--null is an option of ls');
  if (files.length !== 2) throw new UsageError('diff needs exactly two files');
  if (files[0] === '-' && files[1] === '-') throw new UsageError('only one file can be standard input');
  const context = parseContext(values.context);
  const inputs = [];
  try {
    for (const file of files) inputs.push(openInput(file));
    for (const input of inputs) input.bytes = readUpTo(input, BINARY_PROBE_BYTES);
    if (inputs.some((input) => isBinary(input.bytes))) {
      if (sameBinary(...inputs)) return { status: 0, output: '' };
      return { status: 1, output: `Binary files ${files[0]} and ${files[1]} differ\n` };
    }
    const [before, after] = inputs.map(readText);
    if (before.equals(after)) return { status: 0, output: '' };
    // Bytes that are not UTF-8 are read as U+FFFD, so the texts can agree where the bytes do
    // not: the files still differ, and the command says so rather than print nothing.
    const result = diffSnapshots(before.toString('utf8'), after.toString('utf8'), context);
    if (!result.changed) {
      return { status: 1, output: `Files ${files[0]} and ${files[1]} differ only in bytes that are not UTF-8\n` };
    }
    const text = useColour(process.stdout) ? colourise(result.text) : result.text;
    return { status: 1, output: `${text}\n` };
  } finally {
    inputs.forEach(closeInput);
  }
}

// The paths of a listing as they open from the current directory, as find(1) prints them:
// the directory in front, except for `.`.
function pathsFrom(root, files) {
  if (root === '.') return files;
  const prefix = root.endsWith('/') || root.endsWith(path.sep) ? root : `${root}${path.sep}`;
  return files.map((file) => `${prefix}${file}`);
}

async function runList(dirs, values, { listProjectFiles }) {
  if (values.context !== undefined) throw new UsageError('--context is an option of diff');
  if (dirs.length > 1) throw new UsageError('ls takes at most one directory');
  const root = dirs[0] ?? '.';
  if (root === '') throw new UsageError('ls needs a directory name, not an empty one');
  let files;
  try {
    // Opening the root first names what is wrong with it even where the listing would only
    // leave its entries out.
    fs.opendirSync(root).closeSync();
    files = await listProjectFiles(root);
  } catch (error) {
    throw fileError(root, error);
  }
  // A line feed may be part of a name; NUL never is.
  const end = values.null ? '\0' : '\n';
  return { status: 0, output: pathsFrom(root, files).map((file) => `${file}${end}`).join('') };
}

async function main(argv) {
  const { values, positionals } = parseCommandLine(argv);
  const [command, ...operands] = positionals;
  if (values.help || command === 'help') return { status: 0, output: `${USAGE}\n` };
  if (values.version) return { status: 0, output: `${require('../package.json').version}\n` };
  if (command !== 'diff' && command !== 'ls') {
    throw new UsageError(command ? `unknown command ${command}` : 'no command');
  }
  const addon = require('..');
  return command === 'diff' ? runDiff(operands, values, addon) : runList(operands, values, addon);
}

// A reader that stops early, as `head` does, closes the pipe: that ends the command, not as
// a failure of it, with the exit code already set.
process.stdout.on('error', (error) => {
  if (error.code === 'EPIPE') process.exit();
  process.stderr.write(`quillbar: cannot write the output: ${error.code ?? error.message}\n`);
  process.exit(2);
});

main(process.argv.slice(2)).then(
  ({ status, output }) => {
    process.exitCode = status;
    if (output !== '') process.stdout.write(output);
  },
  (error) => {
    const hint = error instanceof UsageError ? ' (see quillbar --help)' : '';
    process.stderr.write(`quillbar: ${error.message}${hint}\n`);
    process.exitCode = 2;
  },
);
