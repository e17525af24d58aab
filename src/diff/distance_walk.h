// The table diff's walk taken from edit distances instead of a filled table, for ranges that
// are few edits apart. Where the two ranges differ in d lines, this costs about d * d / 2 cells
// and the snakes between them, against rows * columns / 64 words for the bit table.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diff/interning.h"
#include "diff/line.h"

namespace quillbar::diff {

// Appends exactly the entries of the table walk over `ids` (matches taken at once, the removal
// on ties) and returns true, when the ranges are at most `max_distance` removals plus additions
// apart; otherwise appends nothing and returns false.
bool distance_walk(LineSpan old_lines, LineSpan new_lines, const InternedLines& ids,
                   std::uint64_t max_distance, std::vector<ChangeRun>& out);

// The largest distance worth trying before the bit table of `rows` x `columns` cells: the
// distance cells, about d * d / 2 words, stay within a thirty-second of the table's words,
// with a floor for tables so small that either way is cheap.
std::uint64_t distance_walk_budget(std::size_t rows, std::size_t columns);

}  // namespace quillbar::diff
