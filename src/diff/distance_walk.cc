// Edit distances of suffixes, found by a backward greedy search, and the table walk driven by
// them, which takes exactly the path of the table walk.
#include "diff/distance_walk.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

#include "diff/change_runs.h"
#include "diff/table_support.h"
#include "support/fatal.h"

namespace quillbar::diff {

namespace {

// With L(i, j) the LCS length of old[i..) and new[j..) and D(i, j) = (n - i) + (m - j)
// - 2 L(i, j) the number of removals plus additions between those suffixes, the table walk's
// test L(i + 1, j) < L(i, j + 1) is exactly D(i + 1, j) > D(i, j + 1), so a walk that knows D
// takes the same path. Along a diagonal D never grows towards the end, so the cells with
// D <= d form a tail of the diagonal, and the greedy search records where each tail starts.

// Marks a diagonal that a distance cannot reach inside the grid.
constexpr std::int64_t UNREACHED = std::numeric_limits<std::int64_t>::max();

// For every distance d and every diagonal k = j - i within d of the end diagonal (with d's
// parity), the first old index of the tail of diagonal k whose cells are at most d edits from
// the end. Row d holds d + 1 diagonals, from end - d to end + d in steps of 2.
class DistanceTails {
 public:
  DistanceTails(std::span<const LineId> old_ids, std::span<const LineId> new_ids)
      : old_ids_(old_ids),
        new_ids_(new_ids),
        rows_(static_cast<std::int64_t>(old_ids.size())),
        columns_(static_cast<std::int64_t>(new_ids.size())),
        end_diagonal_(columns_ - rows_) {}

  // Adds rows until the cell (0, 0) is reached or `max_distance` rows are passed; returns the
  // distance of (0, 0), or nothing when it is above the limit.
  std::optional<std::uint64_t> search(std::uint64_t max_distance) {
    for (std::int64_t d = 0; d <= static_cast<std::int64_t>(max_distance); ++d) {
      add_row(d);
      if (tail_start(d, 0) == 0) return static_cast<std::uint64_t>(d);
    }
    return std::nullopt;
  }

  // One row more, so that every cell next to a path of distance `distance` is known.
  void extend_to(std::uint64_t distance) { add_row(static_cast<std::int64_t>(distance)); }

  // D(i, j) for a cell whose distance lies within the rows added.
  std::int64_t distance(std::int64_t i, std::int64_t j) const {
    const std::int64_t k = j - i;
    std::int64_t low = std::abs(k - end_diagonal_);  // the first row holding diagonal k
    std::int64_t high = last_row_ - ((last_row_ - low) % 2);
    support::check_invariant(low <= high && tail_start(high, k) <= i,
                             "cell beyond the distances searched");
    // Tails only grow with d, so the first row whose tail covers i is found by bisection.
    while (low < high) {
      const std::int64_t middle = low + (high - low) / 4 * 2;
      if (tail_start(middle, k) <= i) {
        high = middle;
      } else {
        low = middle + 2;
      }
    }
    return low;
  }

 private:
  static std::size_t row_offset(std::int64_t d) {
    return static_cast<std::size_t>(d) * static_cast<std::size_t>(d + 1) / 2;
  }

  // Start of the tail of diagonal k in row d, or UNREACHED when row d does not hold k.
  std::int64_t tail_start(std::int64_t d, std::int64_t k) const {
    if (d < 0 || d > last_row_) return UNREACHED;
    const std::int64_t offset = k - (end_diagonal_ - d);
    if (offset < 0 || offset > 2 * d || offset % 2 != 0) return UNREACHED;
    return tails_[row_offset(d) + static_cast<std::size_t>(offset / 2)];
  }

  // From (i, i + k), back over equal lines.
  std::int64_t slide_back(std::int64_t i, std::int64_t k) const {
    std::int64_t j = i + k;
    while (i > 0 && j > 0 &&
           old_ids_[static_cast<std::size_t>(i - 1)] == new_ids_[static_cast<std::size_t>(j - 1)]) {
      --i;
      --j;
    }
    return i;
  }

  // Last old index of diagonal k inside the grid.
  std::int64_t diagonal_end(std::int64_t k) const { return std::min(rows_, columns_ - k); }

  // A cell of row d on diagonal k is one step before a cell of row d - 1: a removal before a
  // cell of diagonal k - 1 or an addition before a cell of diagonal k + 1, then back over
  // equal lines. The earliest such step comes from the start of the tail, unless that start
  // lies on the grid's edge where no step fits; then from the next cell of the tail, if any.
  // Row d also keeps what row d - 2 reached, so tails never shrink as d grows.
  void add_row(std::int64_t d) {
    tails_.resize(row_offset(d + 1), UNREACHED);
    // Row d - 1 holds diagonal k - 1 at index t - 1 and k + 1 at index t; row d - 2 holds k
    // at index t - 1.
    const std::int64_t* previous = d >= 1 ? &tails_[row_offset(d - 1)] : nullptr;
    const std::int64_t* before_previous = d >= 2 ? &tails_[row_offset(d - 2)] : nullptr;
    std::int64_t* row = &tails_[row_offset(d)];
    for (std::int64_t t = 0; t <= d; ++t) {
      const std::int64_t k = end_diagonal_ - d + 2 * t;
      const auto index = static_cast<std::size_t>(t);
      std::int64_t best = d == 0 ? rows_ : UNREACHED;
      if (t >= 1 && previous[index - 1] != UNREACHED) {
        // The removal of old line i leads from (i + 1, i + k) to (i, i + k).
        const std::int64_t i = std::max<std::int64_t>(previous[index - 1] - 1, 0);
        if (i + 1 <= diagonal_end(k - 1)) best = std::min(best, i);
      }
      if (t < d && previous[index] != UNREACHED) {
        // The addition of new line i + k leads from (i, i + k + 1) to (i, i + k).
        const std::int64_t i = std::max(previous[index], -k);
        if (i <= diagonal_end(k + 1)) best = std::min(best, i);
      }
      // What row d - 2 reached already ends at a difference or at the grid's edge; a start
      // behind it slides back over new cells only, so each diagonal is slid over at most once.
      const std::int64_t kept = t >= 1 && t < d ? before_previous[index - 1] : UNREACHED;
      row[index] = best < kept ? slide_back(best, k) : kept;
    }
    last_row_ = d;
  }

  std::span<const LineId> old_ids_;
  std::span<const LineId> new_ids_;
  std::int64_t rows_;
  std::int64_t columns_;
  std::int64_t end_diagonal_;
  std::int64_t last_row_ = -1;
  std::vector<std::int64_t> tails_;
};

}  // namespace

bool distance_walk(LineSpan old_lines, LineSpan new_lines, const InternedLines& ids,
                   std::uint64_t max_distance, std::vector<ChangeRun>& out) {
  DistanceTails tails(ids.old_ids, ids.new_ids);
  const std::optional<std::uint64_t> total = tails.search(max_distance);
  if (!total) return false;
  // Walk cells stay on a minimal path, so their distances are at most the total, and a step
  // off the path adds at most one edit.
  tails.extend_to(*total + 1);
  const auto n = static_cast<std::int64_t>(old_lines.size());
  const auto m = static_cast<std::int64_t>(new_lines.size());
  std::int64_t i = 0;
  std::int64_t j = 0;
  while (i < n && j < m) {
    const auto old_index = static_cast<std::size_t>(i);
    const auto new_index = static_cast<std::size_t>(j);
    if (ids.old_ids[old_index] == ids.new_ids[new_index]) {
      append_run(out, ChangeKind::Unchanged, old_lines.subspan(old_index, 1));
      ++i;
      ++j;
    } else if (tails.distance(i + 1, j) > tails.distance(i, j + 1)) {
      append_run(out, ChangeKind::Added, new_lines.subspan(new_index, 1));
      ++j;
    } else {
      append_run(out, ChangeKind::Removed, old_lines.subspan(old_index, 1));
      ++i;
    }
  }
  append_table_tails(old_lines, static_cast<std::size_t>(i), new_lines, static_cast<std::size_t>(j),
                     out);
  return true;
}

std::uint64_t distance_walk_budget(std::size_t rows, std::size_t columns) {
  // About d * d / 2 cells of one word each, within a thirty-second of the table's words: a
  // search that gives up then costs little next to the table that follows it.
  constexpr std::uint64_t SMALL_TABLE_DISTANCE = 16;
  const std::uint64_t words = static_cast<std::uint64_t>(rows) * columns / 64 / 32;
  // The largest d with d * d / 2 <= words, rounding down, is the largest with
  // d * d <= 2 * words + 1.
  return std::max(square_root_floor(2 * words + 1), SMALL_TABLE_DISTANCE);
}

}  // namespace quillbar::diff
