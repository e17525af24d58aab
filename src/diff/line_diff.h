// Entry of the line-diff engine: the choice between the table diff and the Myers path by
// table size, and the folding of the Myers script into runs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diff/edit_op.h"
#include "diff/line.h"

namespace quillbar::diff {

// Appends a minimal diff of a middle to `out` as runs after what it already holds: the table
// diff when (old + 1) * (new + 1) fits `table_cell_limit` (at most TABLE_CELL_LIMIT), else the
// Myers path. A middle is what is left of two texts once their common ends are cut off, the
// suffix only where the rest is too large for the table, since the table walk may pair its
// lines differently. The runs view the two spans' arrays. A lowered `table_cell_limit` lets
// tests and fuzzers reach the Myers path on small inputs.
void append_middle_diff(LineSpan old_middle, LineSpan new_middle, std::uint64_t table_cell_limit,
                        std::vector<ChangeRun>& out);

// Joins a compacted script into one op per run: adjacent Unchanged ops merge, and the
// changes between two unchanged runs become one Removed, Added or Replaced op.
std::vector<EditOp> fold_ops(std::span<const EditOp> script);

// Appends one run per op of a folded script (two for a Replaced op, removals first).
void append_op_runs(std::span<const EditOp> script, LineSpan old_lines, LineSpan new_lines,
                    std::vector<ChangeRun>& out);

}  // namespace quillbar::diff
