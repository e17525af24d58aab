'use strict';
// Runs one contender once in a fresh process and prints its peak memory growth as JSON.
// Usage: node --expose-gc memory_child.js diff NAME OLD_FILE NEW_FILE TIMEOUT_MS
//        node --expose-gc memory_child.js list NAME ROOT
// On Linux the peak resident size is reset just before the call (clear_refs), so the inputs'
// own construction never hides the call's peak; elsewhere the process's maximum RSS is used.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DIFF_CONTENDERS, expectedAnswer } = require('./diff_contenders');
const { LIST_CONTENDERS } = require('./list_contenders');

const STATUS = '/proc/self/status';
const keptAlive = [];

function statusKiB(field) {
  const match = fs.readFileSync(STATUS, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
  return Number(match[1]);
}

// Returns a reader of the peak growth since this call, in KiB.
function startPeakWatch() {
  try {
    fs.writeFileSync('/proc/self/clear_refs', '5');
    const base = statusKiB('VmRSS');
    return { method: 'VmHWM', growth: () => statusKiB('VmHWM') - base };
  } catch {
    const base = process.resourceUsage().maxRSS;
    return { method: 'maxRSS', growth: () => process.resourceUsage().maxRSS - base };
  }
}

// The contender's call, bound to its inputs, with everything it needs loaded already.
function prepare(group, name, args) {
  if (group === 'diff') {
    const contender = DIFF_CONTENDERS.find((c) => c.name === name);
    // The raw file bytes stay alive: freed, they would be reused by the call and hide its
    // growth on small inputs.
    keptAlive.push(fs.readFileSync(args[0]), fs.readFileSync(args[1]));
    const subject = {
      oldText: keptAlive[0].toString('utf8'),
      newText: keptAlive[1].toString('utf8'),
      oldFile: args[0],
      newFile: args[1],
      peerTimeoutMs: Number(args[2]),
    };
    if (contender.name === 'napiFloor') {
      // The floor hands back the addon's answer, which the addon gives here once.
      const addon = DIFF_CONTENDERS.find((c) => c.name === 'addon');
      expectedAnswer(subject, addon.run(addon.load(), subject));
    }
    const loaded = contender.load();
    return () => contender.run(loaded, subject);
  }
  const contender = LIST_CONTENDERS.find((c) => c.name === name);
  return () => contender.list(args[0]);
}

async function main() {
  const [group, name, ...args] = process.argv.slice(2);
  const call = prepare(group, name, args);
  if (group === 'list') {
    // A listing of an empty folder loads the lister's modules before the watch starts.
    const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'quillbar-bench-empty-'));
    await prepare(group, name, [empty])();
    fs.rmdirSync(empty);
  }
  globalThis.gc();
  globalThis.gc();
  const watch = startPeakWatch();
  const result = await call();
  const growthKiB = watch.growth();
  process.stdout.write(JSON.stringify({ growthKiB, method: watch.method, kept: result != null }));
}

main().catch((error) => {
  // The parent shows the last line: the message, after the stack.
  process.stderr.write(`${error.stack}\n${String(error.message).split('\n')[0]}\n`);
  process.exit(1);
});
