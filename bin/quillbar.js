#!/usr/bin/env node
'use strict';
// Command-line front end: `quillbar diff OLD NEW [--context N]` and `quillbar ls [DIR]`.
// Exit status as for diff(1): 0 equal, 1 different, 2 trouble.
const fs = require('node:fs');

const USAGE = 'usage: quillbar diff OLD_FILE NEW_FILE [--context N] | quillbar ls [DIR]';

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

function parseContext(value) {
  if (value === undefined || !/^\d+$/.test(value) || Number(value) > 4294967295) {
    throw new UsageError(`--context needs a whole number from 0 to 4294967295, got ${value ?? 'nothing'}`);
  }
  return Number(value);
}

function parseDiffArgs(args) {
  const files = [];
  let context;
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (arg === '--context' || arg === '-U') context = parseContext(args[++i]);
    else if (arg.startsWith('--context=')) context = parseContext(arg.slice('--context='.length));
    else if (arg.startsWith('-') && arg !== '-') throw new UsageError(`unknown option ${arg}`);
    else files.push(arg);
  }
  if (files.length !== 2) throw new UsageError('diff needs exactly two files');
  return { files, context };
}

function readText(file) {
  try {
    return fs.readFileSync(file === '-' ? 0 : file, 'utf8');
  } catch (error) {
    throw new Error(`cannot read ${file}: ${error.code ?? error.message}`);
  }
}

function runDiff(args, { diffSnapshots }) {
  const { files, context } = parseDiffArgs(args);
  const [before, after] = files.map(readText);
  const result = diffSnapshots(before, after, context);
  if (!result.changed) return 0;
  process.stdout.write(`${useColour(process.stdout) ? colourise(result.text) : result.text}\n`);
  return 1;
}

async function runList(args, { listProjectFiles }) {
  if (args.length > 1 || (args[0] ?? '').startsWith('-')) throw new UsageError('ls takes at most one directory');
  const root = args[0] ?? '.';
  let stat;
  try {
    stat = fs.statSync(root);
  } catch (error) {
    throw new Error(`cannot list ${root}: ${error.code ?? error.message}`);
  }
  if (!stat.isDirectory()) throw new Error(`cannot list ${root}: not a directory`);
  const files = await listProjectFiles(root);
  if (files.length > 0) process.stdout.write(`${files.join('\n')}\n`);
  return 0;
}

async function main(argv) {
  const [command, ...args] = argv;
  if (command === '-h' || command === '--help' || command === 'help') {
    process.stdout.write(`${USAGE}\n`);
    return 0;
  }
  if (command !== 'diff' && command !== 'ls') throw new UsageError(command ? `unknown command ${command}` : 'no command');
  const addon = require('..');
  return command === 'diff' ? runDiff(args, addon) : runList(args, addon);
}

main(process.argv.slice(2)).then(
  (status) => { process.exitCode = status; },
  (error) => {
    const hint = error instanceof UsageError ? ' (see quillbar --help)' : '';
    process.stderr.write(`quillbar: ${error.message}${hint}\n`);
    process.exitCode = 2;
  },
);
