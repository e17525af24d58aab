// Linear-space Myers diff: a minimal raw edit script of range operations for inputs too large
// for the table diff. It compares interned line ids.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diff/edit_op.h"
#include "diff/line.h"

namespace quillbar::diff {

// Returns the raw script turning `old_ids` into `new_ids`: ops in position order, no empty op,
// no Replaced op, nothing merged.
std::vector<EditOp> myers_diff(std::span<const LineId> old_ids, std::span<const LineId> new_ids);

// How the ranges of one myers_diff call were split; lets tests prove that both the forward
// (odd length difference) and the backward (even) overlap check return split points. A range
// that neither the search nor the sweeps could split is ruled out (row_reaches.h) and stops
// strict builds, so it has no count.
struct MyersSearchCounts {
  std::uint64_t forward_splits = 0;
  std::uint64_t backward_splits = 0;
  // Of the splits above, those worked out from row sweeps.
  std::uint64_t row_splits = 0;
};

// For tests, fuzzers and benchmarks only: how the split points of the ranges are found, always
// by the middle-snake search, always from row sweeps, or by whichever costs less for the ranges
// at hand (what the engine uses). All three give the same script; the first two prove it.
enum class MyersSplitMethod : std::uint8_t { Search, Rows, Cheaper };

// As above, and adds to `counts` how each middle-snake search ended.
std::vector<EditOp> myers_diff(std::span<const LineId> old_ids, std::span<const LineId> new_ids,
                               MyersSearchCounts& counts);
// As above, with the split points found by `method`; for tests, fuzzers and benchmarks only.
std::vector<EditOp> myers_diff(std::span<const LineId> old_ids, std::span<const LineId> new_ids,
                               MyersSplitMethod method, MyersSearchCounts& counts);

}  // namespace quillbar::diff
