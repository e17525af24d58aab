// Compaction of a raw Myers script: change groups slide along matching lines, merge with
// groups of their own kind and trade places with groups of the other kind.
#pragma once

#include <span>
#include <vector>

#include "diff/edit_op.h"
#include "diff/line.h"

namespace quillbar::diff {

// Rewrites `script` in place: one pass over Removed groups, then one over Added groups.
void compact_ops(std::vector<EditOp>& script, std::span<const LineId> old_ids,
                 std::span<const LineId> new_ids);

}  // namespace quillbar::diff
