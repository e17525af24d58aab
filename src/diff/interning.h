// Interning of line texts into dense 32-bit ids, so that the quadratic and search loops
// compare numbers instead of bytes. Each line is hashed at most once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diff/line.h"

namespace quillbar::diff {

// Ids of both sides of one diff. Equal lines have equal ids; ids are dense from 0 in order of
// first appearance, the old lines numbered before the new ones.
struct InternedLines {
  std::vector<LineId> old_ids;
  std::vector<LineId> new_ids;
  std::uint32_t distinct = 0;
  // Number of distinct old lines: exactly the ids below it occur among the old lines, so a
  // new id below it marks a line that both sides share.
  std::uint32_t old_distinct = 0;
};

// Numbers every old line, then every new line.
InternedLines intern_lines(LineSpan old_lines, LineSpan new_lines);

// Whether some line occurs on both sides. Without one, every minimal diff is all removals
// followed by all additions.
bool shares_a_line(const InternedLines& ids);

}  // namespace quillbar::diff
