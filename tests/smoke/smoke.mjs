// The installed package through an ES module import; run from the folder that installed it.
import assert from 'node:assert/strict';
import quillbar, { diffSnapshots, listProjectFiles } from 'quillbar-native';
import checks from './checks.cjs';

const runtime = typeof Bun !== 'undefined' ? `Bun ${Bun.version}`
  : typeof Deno !== 'undefined' ? `Deno ${Deno.version.deno}` : `Node ${process.version}`;

await checks.runChecks(`import (${runtime})`, { diffSnapshots, listProjectFiles }, {
  'the default export holds the named exports': () => {
    assert.equal(quillbar.diffSnapshots, diffSnapshots);
    assert.equal(quillbar.listProjectFiles, listProjectFiles);
  },
});
