// Entry of the line-diff engine: the route a comparison takes, and the folding of the Myers
// script into runs. The routes, each decided once and each in its own file:
// - identical texts: answered from one pass over the bytes; no line is cut (snapshot_diff.cc).
// - prefix/suffix only: the texts differ in one block of added or removed lines, so once the
//   common ends are cut one middle is empty (MiddleRoute::OneSided, line_diff.cc).
// - table by distance walk: a middle whose table fits the cell limit, a few edits apart; the
//   walk over edit distances finds it before a table is filled (MiddleRoute::Table,
//   distance_walk.cc, entered from table_diff.cc).
// - bit table: the same middles where the distance walk runs out of budget: a bit-packed LCS
//   table and its walk (table_diff.cc, table_bits.cc).
// - Myers by search: a middle too large for the table; the linear-space middle-snake search
//   cuts it into pieces (MiddleRoute::Myers, myers.cc, its rounds in myers_round.h), then
//   compaction and folding (compact.cc, here).
// - Myers by rows: the same pieces where bit-parallel LCS rows find the search's split for less
//   than the search would cost (myers_split.cc, row_reaches.cc).
// The trim of the common ends (snapshot_diff.cc) picks the route with middle_route.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diff/edit_op.h"
#include "diff/line.h"

namespace quillbar::diff {

// How a middle is compared (see the routes above).
enum class MiddleRoute : std::uint8_t { OneSided, Table, Myers };

// The route of a middle of `old_count` and `new_count` lines: one-sided when either is empty,
// the table when (old + 1) * (new + 1) fits `cell_limit`, else Myers. The limit is at most
// TABLE_CELL_LIMIT; a lowered one lets tests and fuzzers reach the Myers path on small inputs.
MiddleRoute middle_route(std::uint64_t old_count, std::uint64_t new_count,
                         std::uint64_t cell_limit);

// Appends a minimal diff of a middle to `out` as runs after what it already holds, by `route`,
// which middle_route gave for the middle's sizes. A middle is what is left of two texts once
// their common ends are cut off, the suffix only where the rest is too large for the table,
// since the table walk may pair its lines differently. The runs view the two spans' arrays.
void append_middle_diff(LineSpan old_middle, LineSpan new_middle, MiddleRoute route,
                        std::vector<ChangeRun>& out);

// Joins a compacted script into one op per run: adjacent Unchanged ops merge, and the
// changes between two unchanged runs become one Removed, Added or Replaced op.
std::vector<EditOp> fold_ops(std::span<const EditOp> script);

// Appends one run per op of a folded script (two for a Replaced op, removals first).
void append_op_runs(std::span<const EditOp> script, LineSpan old_lines, LineSpan new_lines,
                    std::vector<ChangeRun>& out);

}  // namespace quillbar::diff
