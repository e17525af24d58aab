// Entry of the line-diff engine: common prefix and suffix, the choice between the table diff
// and the Myers path by table size, and folding and expansion of the Myers script.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diff/edit_op.h"
#include "diff/line.h"

namespace quillbar::diff {

// Appends a minimal diff of the two sequences to `out` as runs after what it already holds.
// The runs view the two spans' arrays. `table_cell_limit` lowers the table's limit, so that
// tests and fuzzers reach the Myers path on small inputs.
void append_line_diff(std::span<const Line> old_lines, std::span<const Line> new_lines,
                      std::uint64_t table_cell_limit, std::vector<ChangeRun>& out);

// Joins a compacted script into one op per run: adjacent Unchanged ops merge, and the
// changes between two unchanged runs become one Removed, Added or Replaced op.
std::vector<EditOp> fold_ops(std::span<const EditOp> script);

// Appends one run per op of a folded script (two for a Replaced op, removals first).
void append_op_runs(std::span<const EditOp> script, std::span<const Line> old_lines,
                    std::span<const Line> new_lines, std::vector<ChangeRun>& out);

}  // namespace quillbar::diff
