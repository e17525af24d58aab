// Exact line diff over a full longest-common-subsequence table, for ranges whose table fits
// TABLE_CELL_LIMIT. Removals are taken first on ties, so every run of changes lists its
// Removed entries before its Added entries.
#pragma once

#include <span>
#include <vector>

#include "diff/line.h"

namespace quillbar::diff {

// Appends a minimal per-line script turning `old_lines` into `new_lines` to `out`.
// Precondition: (old_lines.size() + 1) * (new_lines.size() + 1) <= TABLE_CELL_LIMIT.
void table_diff(LineSpan old_lines, LineSpan new_lines, std::vector<ChangeRun>& out);

}  // namespace quillbar::diff
