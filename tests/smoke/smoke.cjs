'use strict';
// The installed package through CommonJS require; run from the folder that installed it.
const { runChecks } = require('./checks.cjs');
const quillbar = require('quillbar-native');

runChecks(`require (${runtime()})`, quillbar, {
  'the entry exports exactly the three functions': (q) => {
    require('node:assert/strict').deepEqual(Object.keys(q), ['diffSnapshots', 'listProjectFiles', 'diffSnapshotsAsync']);
  },
});

function runtime() {
  if (typeof Bun !== 'undefined') return `Bun ${Bun.version}`;
  if (typeof Deno !== 'undefined') return `Deno ${Deno.version.deno}`;
  return `Node ${process.version}`;
}
