// Compaction verbs run on a plain vector of ops at a position, each insertion or removal
// shifting the ops behind it: the straightforward form that the linear compaction pass is
// checked against, and a way for tests to run one verb on a script of their choosing.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "diff/edit_op.h"
#include "diff/line.h"

namespace quillbar::diff::testing {

// Moves the group at `position` as far up as matching lines allow; returns its new position.
std::size_t slide_up(std::vector<EditOp>& script, std::span<const LineId> old_ids,
                     std::span<const LineId> new_ids, std::size_t position);

// Moves the group at `position` as far down as matching lines allow; returns its new position.
std::size_t slide_down(std::vector<EditOp>& script, std::span<const LineId> old_ids,
                       std::span<const LineId> new_ids, std::size_t position);

// Both passes of compaction (Removed groups, then Added groups, each slid up then down) with
// the two verbs above.
void compact_in_place(std::vector<EditOp>& script, std::span<const LineId> old_ids,
                      std::span<const LineId> new_ids);

}  // namespace quillbar::diff::testing
