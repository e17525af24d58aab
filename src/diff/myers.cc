// Linear-space Myers diff over interned line ids. Ranges are cut at a middle snake until every
// piece is a common run or a one-sided change; ops are appended in position order, so the old
// ranges of Unchanged and Removed ops tile the old sequence and those of Unchanged and Added ops
// tile the new one. Work is kept on an explicit stack, so no input can exhaust the call stack.
#include "diff/myers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "support/fatal.h"

namespace quillbar::diff {
namespace {

using support::check_invariant;

// Furthest reaches of one search direction, one signed cell per diagonal k in
// [-offset, offset), stored at k + offset. Shared by all searches of one myers_diff call and
// never zeroed: every search writes a cell before it reads it, so most pages of a large array
// are never touched.
class DiagonalArray {
 public:
  explicit DiagonalArray(std::int64_t offset)
      : cells_(
            std::make_unique_for_overwrite<std::int64_t[]>(2 * static_cast<std::size_t>(offset))),
        offset_(offset) {}

  std::int64_t offset() const { return offset_; }
  // The cell of diagonal 0, so that diagonal k is at center()[k].
  std::int64_t* center() { return cells_.get() + offset_; }

 private:
  std::unique_ptr<std::int64_t[]> cells_;
  std::int64_t offset_;
};

// Half-open ranges old[old_lo, old_hi) and new[new_lo, new_hi) still to be compared.
struct Ranges {
  std::uint64_t old_lo;
  std::uint64_t old_hi;
  std::uint64_t new_lo;
  std::uint64_t new_hi;
};

// A point in both sequences where the ranges are cut into two independent halves.
struct SplitPoint {
  std::uint64_t old_index;
  std::uint64_t new_index;
};

// One item of work: ranges to diff, or (when `is_unchanged_run`) the common suffix that a split
// range appends once both of its halves are done.
struct Frame {
  Ranges ranges;
  bool is_unchanged_run;
};

class MyersSearch {
 public:
  MyersSearch(std::span<const LineId> old_ids, std::span<const LineId> new_ids,
              MyersSearchCounts& counts)
      : old_ids_(old_ids),
        new_ids_(new_ids),
        // Every search runs on sub-ranges with n + m <= N + M and touches only diagonals
        // |k| <= (n + m + 1) / 2; the + 1 keeps that bound strictly below the offset.
        forward_(static_cast<std::int64_t>((old_ids.size() + new_ids.size() + 1) / 2 + 1)),
        backward_(forward_.offset()),
        counts_(counts) {}

  std::vector<EditOp> run() && {
    std::vector<Frame> pending{Frame{{0, old_ids_.size(), 0, new_ids_.size()}, false}};
    while (!pending.empty()) {
      const Frame frame = pending.back();
      pending.pop_back();
      if (frame.is_unchanged_run) {
        script_.push_back(EditOp::unchanged(frame.ranges.old_lo, frame.ranges.new_lo,
                                            frame.ranges.old_hi - frame.ranges.old_lo));
      } else {
        diff_ranges(frame.ranges, pending);
      }
    }
    return std::move(script_);
  }

 private:
  void diff_ranges(Ranges ranges, std::vector<Frame>& pending);
  std::optional<SplitPoint> find_split(const Ranges& ranges);
  std::uint64_t common_prefix(std::uint64_t old_lo, std::uint64_t old_hi, std::uint64_t new_lo,
                              std::uint64_t new_hi) const;
  std::uint64_t common_suffix(std::uint64_t old_lo, std::uint64_t old_hi, std::uint64_t new_lo,
                              std::uint64_t new_hi) const;

  std::span<const LineId> old_ids_;
  std::span<const LineId> new_ids_;
  DiagonalArray forward_;
  DiagonalArray backward_;
  MyersSearchCounts& counts_;
  std::vector<EditOp> script_;
};

std::uint64_t MyersSearch::common_prefix(std::uint64_t old_lo, std::uint64_t old_hi,
                                         std::uint64_t new_lo, std::uint64_t new_hi) const {
  std::uint64_t length = 0;
  while (old_lo + length < old_hi && new_lo + length < new_hi &&
         old_ids_[old_lo + length] == new_ids_[new_lo + length]) {
    ++length;
  }
  return length;
}

std::uint64_t MyersSearch::common_suffix(std::uint64_t old_lo, std::uint64_t old_hi,
                                         std::uint64_t new_lo, std::uint64_t new_hi) const {
  std::uint64_t length = 0;
  while (length < old_hi - old_lo && length < new_hi - new_lo &&
         old_ids_[old_hi - 1 - length] == new_ids_[new_hi - 1 - length]) {
    ++length;
  }
  return length;
}

// Appends the ops of `ranges` that need no search; a split range instead pushes its halves
// and its common suffix onto `pending`, in reverse so that they are appended in order.
void MyersSearch::diff_ranges(Ranges ranges, std::vector<Frame>& pending) {
  const std::uint64_t prefix =
      common_prefix(ranges.old_lo, ranges.old_hi, ranges.new_lo, ranges.new_hi);
  if (prefix > 0) script_.push_back(EditOp::unchanged(ranges.old_lo, ranges.new_lo, prefix));
  ranges.old_lo += prefix;
  ranges.new_lo += prefix;
  const std::uint64_t suffix =
      common_suffix(ranges.old_lo, ranges.old_hi, ranges.new_lo, ranges.new_hi);
  ranges.old_hi -= suffix;
  ranges.new_hi -= suffix;
  const Frame suffix_run{
      {ranges.old_hi, ranges.old_hi + suffix, ranges.new_hi, ranges.new_hi + suffix}, true};

  const std::uint64_t old_count = ranges.old_hi - ranges.old_lo;
  const std::uint64_t new_count = ranges.new_hi - ranges.new_lo;
  if (old_count > 0 && new_count > 0) {
    if (const std::optional<SplitPoint> split = find_split(ranges)) {
      if (suffix > 0) pending.push_back(suffix_run);
      pending.push_back(
          {{split->old_index, ranges.old_hi, split->new_index, ranges.new_hi}, false});
      pending.push_back(
          {{ranges.old_lo, split->old_index, ranges.new_lo, split->new_index}, false});
      return;
    }
  }
  if (old_count > 0) script_.push_back(EditOp::removed(ranges.old_lo, old_count, ranges.new_lo));
  if (new_count > 0) script_.push_back(EditOp::added(ranges.old_lo, ranges.new_lo, new_count));
  if (suffix > 0) script_.push_back(EditOp::unchanged(ranges.old_hi, ranges.new_hi, suffix));
}

// Converts a split point relative to `ranges` into sequence indices. Both halves must be
// strictly smaller than the ranges, or the work would never end.
SplitPoint split_at(const Ranges& ranges, std::int64_t x, std::int64_t y) {
  const auto n = static_cast<std::int64_t>(ranges.old_hi - ranges.old_lo);
  const auto m = static_cast<std::int64_t>(ranges.new_hi - ranges.new_lo);
  check_invariant(x >= 0 && x <= n && y >= 0 && y <= m, "myers: split point outside the ranges");
  check_invariant(x + y > 0 && x + y < n + m, "myers: split point at a corner of the ranges");
  return {ranges.old_lo + static_cast<std::uint64_t>(x),
          ranges.new_lo + static_cast<std::uint64_t>(y)};
}

// Middle-snake search of Myers' O(ND) difference algorithm in its linear-space form. Round d
// extends every forward and every backward path that uses d edits as far as matching lines allow;
// the first overlap of the two fronts lies on a minimal path, and the range is split where the
// overlapping snake starts, so that the snake becomes the common prefix of the second half.
// Invariants:
// - forward_ cell k: the furthest x (old lines consumed from old_lo) of a forward path with d
//   edits on diagonal k = x - y. backward_ cell k: the same counted back from old_hi and
//   new_hi, so backward diagonal k is forward diagonal delta - k.
// - Round d writes diagonals -d, -d+2, ..., d and reads only diagonals of the previous round
//   of this search (or cell 1, set before round 0); the overlap checks read the other
//   direction's latest round, whose parity the bounds on |k - delta| select. So no cell is
//   read before this search wrote it, although the arrays are shared by every search.
// - Every diagonal read or written has |k| <= d_last = (n + m + 1) / 2, which is at least 1
//   (covering cell 1) and below offset, so it lies in [-offset, offset): no overflow.
// - Reaches are not clamped: an x past n, or a y below 0 or past m, is never extended by a
//   snake and only feeds the next round. Each round adds at most 1, so |x|, |y| <= n + m + d
//   and signed 64-bit arithmetic cannot overflow.
std::optional<SplitPoint> MyersSearch::find_split(const Ranges& ranges) {
  const auto n = static_cast<std::int64_t>(ranges.old_hi - ranges.old_lo);
  const auto m = static_cast<std::int64_t>(ranges.new_hi - ranges.new_lo);
  const std::int64_t delta = n - m;
  const bool delta_odd = delta % 2 != 0;
  const std::int64_t d_last = (n + m + 1) / 2;
  check_invariant(d_last < forward_.offset(), "myers: diagonal arrays smaller than the search");
  std::int64_t* const forward = forward_.center();
  std::int64_t* const backward = backward_.center();
  // The ranges' lines; the backward search reads them from the ends.
  const LineId* const old_first = old_ids_.data() + ranges.old_lo;
  const LineId* const new_first = new_ids_.data() + ranges.new_lo;
  forward[1] = 0;
  backward[1] = 0;

  for (std::int64_t d = 0; d <= d_last; ++d) {
    // Diagonals whose overlap check may pass this round: |k - delta| <= d - 1 forward when
    // delta is odd, |k - delta| <= d backward when it is even; an empty window otherwise.
    const std::int64_t forward_check_low = delta_odd ? delta - (d - 1) : d + 1;
    const std::int64_t forward_check_high = delta_odd ? delta + (d - 1) : -d - 1;
    const std::int64_t backward_check_low = delta_odd ? d + 1 : delta - d;
    const std::int64_t backward_check_high = delta_odd ? -d - 1 : delta + d;
    for (std::int64_t k = d; k >= -d; k -= 2) {
      // Step down from diagonal k + 1 or right from k - 1, whichever reached further.
      const bool from_above = k == -d || (k != d && forward[k - 1] < forward[k + 1]);
      std::int64_t x = from_above ? forward[k + 1] : forward[k - 1] + 1;
      const std::int64_t snake_x = x;
      const std::int64_t snake_y = x - k;
      // A snake needs y >= 0; it runs while x < n and y < m, that is x < min(n, m + k).
      if (snake_y >= 0) {
        const std::int64_t limit = std::min(n, m + k);
        while (x < limit && old_first[x] == new_first[x - k]) ++x;
      }
      forward[k] = x;
      if (k >= forward_check_low && k <= forward_check_high && x + backward[delta - k] >= n) {
        ++counts_.forward_splits;
        return split_at(ranges, snake_x, snake_y);
      }
    }
    for (std::int64_t k = d; k >= -d; k -= 2) {
      const bool from_above = k == -d || (k != d && backward[k - 1] < backward[k + 1]);
      std::int64_t x = from_above ? backward[k + 1] : backward[k - 1] + 1;
      if (x >= k) {
        const std::int64_t limit = std::min(n, m + k);
        while (x < limit && old_first[n - 1 - x] == new_first[m - 1 - (x - k)]) ++x;
      }
      backward[k] = x;
      if (k >= backward_check_low && k <= backward_check_high && x + forward[delta - k] >= n) {
        ++counts_.backward_splits;
        return split_at(ranges, n - x, m - (x - k));
      }
    }
  }
  ++counts_.searches_without_split;
  return std::nullopt;
}

}  // namespace

std::vector<EditOp> myers_diff(std::span<const LineId> old_ids, std::span<const LineId> new_ids) {
  MyersSearchCounts unused;
  return myers_diff(old_ids, new_ids, unused);
}

std::vector<EditOp> myers_diff(std::span<const LineId> old_ids, std::span<const LineId> new_ids,
                               MyersSearchCounts& counts) {
  return MyersSearch(old_ids, new_ids, counts).run();
}

}  // namespace quillbar::diff
