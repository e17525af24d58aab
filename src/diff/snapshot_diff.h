// The whole of a snapshot comparison below the JavaScript boundary: the identical-text
// shortcut, line cutting, the engine, the counts and the rendering of the result text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "diff/line.h"

namespace quillbar::diff {

// Result of comparing two snapshots. The counts fit 32 bits because a JavaScript string
// cannot hold 2^32 lines.
struct SnapshotDiff {
  std::string text;
  std::uint32_t added = 0;
  std::uint32_t removed = 0;
  bool changed = false;
};

// Default number of context lines around each change.
inline constexpr std::uint32_t DEFAULT_CONTEXT_LINES = 3;

// Compares two texts line by line and renders the changes with `context_lines` of context.
// Each text must be at most MAX_TEXT_BYTES long; a longer one ends the process.
// A lowered `table_cell_limit` lets tests reach the Myers path on small texts.
SnapshotDiff snapshot_diff(std::string_view old_text, std::string_view new_text,
                           std::uint32_t context_lines,
                           std::uint64_t table_cell_limit = TABLE_CELL_LIMIT);

}  // namespace quillbar::diff
