'use strict';
// The plain table diff with one 32-bit cell per entry, written in JavaScript as the yardstick
// for the addon's packed table: the same common prefix and suffix, interning, suffix-LCS fill
// and walk (removals first on ties). Its table takes 4 * (n + 1) * (m + 1) bytes.

// Numbers each distinct line: old lines first, then new lines, in order of appearance.
function intern(oldLines, newLines) {
  const ids = new Map();
  const number = (lines) => {
    const out = new Uint32Array(lines.length);
    for (let i = 0; i < lines.length; i++) {
      let id = ids.get(lines[i]);
      if (id === undefined) {
        id = ids.size;
        ids.set(lines[i], id);
      }
      out[i] = id;
    }
    return out;
  };
  return [number(oldLines), number(newLines)];
}

// Cell (i, j) = LCS length of oldIds[i..) and newIds[j..); row length m + 1.
function fillTable(oldIds, newIds) {
  const n = oldIds.length;
  const m = newIds.length;
  const width = m + 1;
  const table = new Uint32Array((n + 1) * width);
  for (let i = n - 1; i >= 0; i--) {
    const row = i * width;
    const below = row + width;
    const id = oldIds[i];
    for (let j = m - 1; j >= 0; j--) {
      if (id === newIds[j]) table[row + j] = table[below + j + 1] + 1;
      else {
        const down = table[below + j];
        const right = table[row + j + 1];
        table[row + j] = down > right ? down : right;
      }
    }
  }
  return table;
}

// Walks the table from (0, 0); writes one kind per entry (0 unchanged, 1 removed, 2 added).
function walk(oldIds, newIds, table, kinds) {
  const n = oldIds.length;
  const m = newIds.length;
  const width = m + 1;
  let i = 0;
  let j = 0;
  let at = 0;
  while (i < n && j < m) {
    if (oldIds[i] === newIds[j]) {
      kinds[at++] = 0;
      i++;
      j++;
    } else if (table[(i + 1) * width + j] < table[i * width + j + 1]) {
      kinds[at++] = 2;
      j++;
    } else {
      kinds[at++] = 1;
      i++;
    }
  }
  while (i++ < n) kinds[at++] = 1;
  while (j++ < m) kinds[at++] = 2;
  return at;
}

// The addon's own table limit (TABLE_CELL_LIMIT in src/diff/line.h): 2^23 cells, 32 MiB here.
const TABLE_CELL_LIMIT = 8_388_608;

// The lines of both texts (cut at line feeds) left after their common prefix and suffix.
function middleLines(oldText, newText) {
  const oldLines = oldText.split('\n');
  const newLines = newText.split('\n');
  let prefix = 0;
  const shorter = Math.min(oldLines.length, newLines.length);
  while (prefix < shorter && oldLines[prefix] === newLines[prefix]) prefix++;
  let suffix = 0;
  while (
    suffix < shorter - prefix &&
    oldLines[oldLines.length - 1 - suffix] === newLines[newLines.length - 1 - suffix]
  ) {
    suffix++;
  }
  return [
    oldLines.slice(prefix, oldLines.length - suffix),
    newLines.slice(prefix, newLines.length - suffix),
  ];
}

// Whether the table of two texts, after prefix and suffix, stays within `cellLimit` cells.
function tableFits(oldText, newText, cellLimit = TABLE_CELL_LIMIT) {
  const [oldMiddle, newMiddle] = middleLines(oldText, newText);
  return (oldMiddle.length + 1) * (newMiddle.length + 1) <= cellLimit;
}

// Added and removed line counts of a minimal diff of two texts, or null when the part left
// after the common prefix and suffix needs more than `cellLimit` cells.
function table32Diff(oldText, newText, cellLimit = TABLE_CELL_LIMIT) {
  const [oldMiddle, newMiddle] = middleLines(oldText, newText);
  if ((oldMiddle.length + 1) * (newMiddle.length + 1) > cellLimit) return null;
  const [oldIds, newIds] = intern(oldMiddle, newMiddle);
  const table = fillTable(oldIds, newIds);
  const kinds = new Uint8Array(oldIds.length + newIds.length);
  const entries = walk(oldIds, newIds, table, kinds);
  let added = 0;
  let removed = 0;
  for (let k = 0; k < entries; k++) {
    if (kinds[k] === 1) removed++;
    else if (kinds[k] === 2) added++;
  }
  return { added, removed };
}

module.exports = { table32Diff, tableFits, TABLE_CELL_LIMIT };
