'use strict';
// Huge-text child: one case of diffSnapshots on snapshots of hundreds of megabytes, run
// alone in its own process so that each case has the memory to itself. Prints one JSON line
// with what the calls returned or threw, and whether a small call still works afterwards.
const config = JSON.parse(process.argv[2]);
const { diffSnapshots } = require(config.addonPath);

const MB = 1_000_000;

// Longest result text sent back whole; of longer ones only the length and the ends.
const WHOLE_TEXT_LIMIT = 10_000;

// What a call gave: its counts and text (or the text's length and ends), or what it threw.
function outcome(call) {
  try {
    const { text, added, removed, changed } = call();
    if (text.length <= WHOLE_TEXT_LIMIT) return { added, removed, changed, text };
    return { added, removed, changed, length: text.length, head: text.slice(0, 206), tail: text.slice(-206) };
  } catch (error) {
    return { threw: { isError: error instanceof Error, code: error.code, message: error.message } };
  }
}

// A text of `count` lines of 99 characters and a line feed each: 100 bytes per line.
const linesText = (count) => `${'x'.repeat(99)}\n`.repeat(count);

const cases = {
  // One line of 300 MB against the same line with its last byte changed: the rendered text
  // would hold both lines, more than a JavaScript string can hold.
  'one-line': () => {
    const before = 'a'.repeat(300 * MB);
    const after = `${before.slice(0, -1)}b`;
    return [outcome(() => diffSnapshots(before, after))];
  },
  // 3,000,000 lines (300 MB): one byte changed in the middle, identical texts, a line added
  // in front.
  'many-lines': () => {
    const before = linesText(3_000_000);
    const middle = before.length / 2;
    const after = `${before.slice(0, middle)}y${before.slice(middle + 1)}`;
    return [
      outcome(() => diffSnapshots(before, after, 1)),
      outcome(() => diffSnapshots(before, `${before}`)),
      outcome(() => diffSnapshots(before, `new first line\n${before}`, 2)),
    ];
  },
  // Everything removed: a result text of about 300 MB.
  'all-removed': () => {
    const before = linesText(3_000_000);
    return [outcome(() => diffSnapshots(before, ''))];
  },
  // 20,000,000 empty lines, the most lines per byte, against the same with one more line.
  'line-feeds': () => {
    const before = '\n'.repeat(20_000_000);
    return [outcome(() => diffSnapshots(before, `${before}x`))];
  },
};

const outcomes = cases[config.name]();
const afterwards = diffSnapshots('a\nb', 'a\nc', 0);
process.stdout.write(`${JSON.stringify({ outcomes, afterwards, rssMiB: Math.round(process.memoryUsage().rss / 2 ** 20) })}\n`);
