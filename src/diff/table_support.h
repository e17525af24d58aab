// The table's sizing, shared by the byte trimming, the driver and the table walks: the
// overflow-safe cell count test that decides whether a table may be built, the square root
// that bounds a table's sides, and the tails that end every table walk.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diff/change_runs.h"
#include "diff/line.h"

namespace quillbar::diff {

// True when (old_count + 1) * (new_count + 1) <= cell_limit; a product beyond 64 bits is
// larger than any limit, so the test divides instead of multiplying.
inline bool table_cells_fit(std::uint64_t old_count, std::uint64_t new_count,
                            std::uint64_t cell_limit) {
  const std::uint64_t columns = new_count + 1;
  if (columns == 0) return false;  // new_count was the largest 64-bit value
  const std::uint64_t max_rows = cell_limit / columns;
  return old_count < max_rows;  // old_count + 1 <= max_rows without overflow
}

// The largest r with r * r <= value, by bisection over the 32-bit roots: a fixed 32 steps for
// any value.
inline std::uint64_t square_root_floor(std::uint64_t value) {
  std::uint64_t low = 0;
  std::uint64_t high = 0xFFFF'FFFF;  // the root of the largest 64-bit value
  while (low < high) {
    const std::uint64_t middle = low + (high - low + 1) / 2;
    if (middle * middle <= value) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// Appends the old lines from `old_from` as Removed, then the new lines from `new_from` as
// Added; a finished walk leaves at most one of the two non-empty.
inline void append_table_tails(LineSpan old_lines, std::size_t old_from, LineSpan new_lines,
                               std::size_t new_from, std::vector<ChangeRun>& out) {
  append_run(out, ChangeKind::Removed, old_lines.subspan(old_from));
  append_run(out, ChangeKind::Added, new_lines.subspan(new_from));
}

}  // namespace quillbar::diff
