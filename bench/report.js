'use strict';
// Plain-text tables for the terminal: columns padded to their widest cell, numbers right-aligned,
// and the small number formats that every group shares.

// Prints `rows` under `title`. `columns` holds { header, right } per column; right-aligned
// columns carry numbers. A row is an array of cells, or a string printed as a note line.
function printTable(title, columns, rows) {
  const cellRows = rows.filter((row) => Array.isArray(row));
  const widths = columns.map((column, index) =>
    Math.max(column.header.length, ...cellRows.map((row) => String(row[index] ?? '').length)),
  );
  const line = (cells) =>
    cells
      .map((cell, index) => {
        const text = String(cell ?? '');
        return columns[index].right ? text.padStart(widths[index]) : text.padEnd(widths[index]);
      })
      .join('  ')
      .trimEnd();
  console.log(`\n${title}`);
  console.log(line(columns.map((column) => column.header)));
  console.log(widths.map((width) => '-'.repeat(width)).join('  '));
  for (const row of rows) console.log(Array.isArray(row) ? line(row) : row);
}

// Milliseconds with three significant digits.
function formatMs(ms) {
  if (ms >= 100) return `${ms.toFixed(0)} ms`;
  if (ms >= 10) return `${ms.toFixed(1)} ms`;
  if (ms >= 1) return `${ms.toFixed(2)} ms`;
  return `${ms.toFixed(3)} ms`;
}

const formatRatio = (ratio) => `${ratio >= 100 ? ratio.toFixed(0) : ratio.toFixed(2)}x`;
const formatMiB = (kib) => `${(kib / 1024).toFixed(2)} MiB`;
const verdict = (ok) => (ok ? 'PASS' : 'MISS');

module.exports = { printTable, formatMs, formatRatio, formatMiB, verdict };
