#!/usr/bin/env node
'use strict';
// Command-line front end: `quillbar diff OLD NEW [--context N]` and `quillbar ls [-0] [DIR]`.
// Exit status as for diff(1): 0 equal, 1 different, 2 trouble. Output to a pipe that the
// reader closed ends the command quietly with the status it had.
const fs = require('node:fs');
const { parseArgs } = require('node:util');

const USAGE = `usage: quillbar diff OLD_FILE NEW_FILE [--context N]   (either file may be - for standard input)
       quillbar ls [-0 | --null] [DIR]
       quillbar --version | --help`;

// diff tools judge a file binary by a NUL byte among its first bytes; this many, as git does.
const BINARY_PROBE_BYTES = 8000;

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

function parseCommandLine(argv) {
  try {
    return parseArgs({
      args: argv,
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
    throw new UsageError(`--context needs a whole number from 0 to 4294967295, got ${value || 'nothing'}`);
  }
  return Number(value);
}

function readBytes(file) {
  try {
    return fs.readFileSync(file === '-' ? 0 : file);
  } catch (error) {
    throw new Error(`cannot read ${file}: ${error.code ?? error.message}`);
  }
}

const isBinary = (bytes) => bytes.subarray(0, BINARY_PROBE_BYTES).includes(0);

function runDiff(files, values, { diffSnapshots }) {
  if (values.null) throw new UsageError('--null is an option of ls');
  if (files.length !== 2) throw new UsageError('diff needs exactly two files');
  if (files[0] === '-' && files[1] === '-') throw new UsageError('only one file can be standard input');
  const context = parseContext(values.context);
  const [before, after] = files.map(readBytes);
  if (before.equals(after)) return { status: 0, output: '' };
  if (isBinary(before) || isBinary(after)) {
    return { status: 1, output: `Binary files ${files[0]} and ${files[1]} differ\n` };
  }
  // Bytes that are not UTF-8 are read as U+FFFD, so the texts can agree where the bytes do
  // not: the files still differ, and the command says so rather than print nothing.
  const result = diffSnapshots(before.toString('utf8'), after.toString('utf8'), context);
  if (!result.changed) {
    return { status: 1, output: `Files ${files[0]} and ${files[1]} differ only in bytes that are not UTF-8\n` };
  }
  const text = useColour(process.stdout) ? colourise(result.text) : result.text;
  return { status: 1, output: `${text}\n` };
}

async function runList(dirs, values, { listProjectFiles }) {
  if (values.context !== undefined) throw new UsageError('--context is an option of diff');
  if (dirs.length > 1) throw new UsageError('ls takes at most one directory');
  const root = dirs[0] ?? '.';
  if (root === '') throw new UsageError('ls needs a directory name, not an empty one');
  let stat;
  try {
    stat = fs.statSync(root);
  } catch (error) {
    throw new Error(`cannot list ${root}: ${error.code ?? error.message}`);
  }
  if (!stat.isDirectory()) throw new Error(`cannot list ${root}: not a directory`);
  const files = await listProjectFiles(root);
  // A line feed may be part of a name; NUL never is.
  const end = values.null ? '\0' : '\n';
  return { status: 0, output: files.map((file) => `${file}${end}`).join('') };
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
