// Linear-space Myers diff over interned line ids. Ranges are cut at a middle snake until every
// piece is a common run or a one-sided change; ops are appended in position order, so the old
// ranges of Unchanged and Removed ops tile the old sequence and those of Unchanged and Added ops
// tile the new one. Work is kept on an explicit stack, so no input can exhaust the call stack.
#include "diff/myers.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// are never touched. `Cell` is 32 bits when every reach of the call fits, which halves the
// memory the search streams through.
template <typename Cell>
class DiagonalArray {
 public:
  explicit DiagonalArray(std::int64_t offset)
      : cells_(std::make_unique_for_overwrite<Cell[]>(2 * static_cast<std::size_t>(offset))),
        offset_(offset) {}

  std::int64_t offset() const { return offset_; }
  // The cell of diagonal 0, so that diagonal k is at center()[k].
  Cell* center() { return cells_.get() + offset_; }

 private:
  std::unique_ptr<Cell[]> cells_;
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

template <typename Cell>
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
  DiagonalArray<Cell> forward_;
  DiagonalArray<Cell> backward_;
  MyersSearchCounts& counts_;
  std::vector<EditOp> script_;
};

template <typename Cell>
std::uint64_t MyersSearch<Cell>::common_prefix(std::uint64_t old_lo, std::uint64_t old_hi,
                                               std::uint64_t new_lo, std::uint64_t new_hi) const {
  std::uint64_t length = 0;
  while (old_lo + length < old_hi && new_lo + length < new_hi &&
         old_ids_[old_lo + length] == new_ids_[new_lo + length]) {
    ++length;
  }
  return length;
}

template <typename Cell>
std::uint64_t MyersSearch<Cell>::common_suffix(std::uint64_t old_lo, std::uint64_t old_hi,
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
template <typename Cell>
void MyersSearch<Cell>::diff_ranges(Ranges ranges, std::vector<Frame>& pending) {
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

// A round is kept out of line: inlined into the search, its loop ran short of registers and
// kept the diagonal index on the stack.
#if defined(_MSC_VER) && !defined(__clang__)
#define QUILLBAR_NOINLINE __declspec(noinline)
#else
#define QUILLBAR_NOINLINE [[gnu::noinline]]
#endif

// No diagonal: the round ended without an overlap.
constexpr std::int64_t kNoOverlap = INT64_MIN;

// The ids of one search direction: step +1 reads forward from the first lines of the ranges,
// step -1 backward from their last lines, so position x of either is origin[step * x].
template <int kStep>
struct Direction {
  const LineId* old_origin;
  const LineId* new_origin;

  bool equal(std::int64_t x, std::int64_t y) const {
    return old_origin[kStep * x] == new_origin[kStep * y];
  }
  // Whether positions x .. x + 3 and y .. y + 3 hold the same ids.
  bool equal4(std::int64_t x, std::int64_t y) const {
    const LineId* const old_block = kStep > 0 ? old_origin + x : old_origin - x - 3;
    const LineId* const new_block = kStep > 0 ? new_origin + y : new_origin - y - 3;
    return std::memcmp(old_block, new_block, 4 * sizeof(LineId)) == 0;
  }
};

// Extends x on diagonal k, whose ids at x are known to match, past them and along the
// following matching ids while x < limit. Long common runs are compared four ids at a time.
template <int kStep>
std::int64_t slide(Direction<kStep> ids, std::int64_t x, std::int64_t k, std::int64_t limit) {
  ++x;
  while (x + 4 <= limit && ids.equal4(x, x - k)) x += 4;
  while (x < limit && ids.equal(x, x - k)) ++x;
  return x;
}

// One search direction: the reaches it extends, the other direction's reaches that its
// overlap check reads, and its ids.
template <int kStep, typename Cell>
struct Front {
  Cell* reach;
  const Cell* other;
  Direction<kStep> ids;
};

// The ranges under search: n old lines, m new lines, delta = n - m.
struct RangeSizes {
  std::int64_t n;
  std::int64_t m;
  std::int64_t delta;
};

// The diagonals [low, high] whose overlap check may pass in a round.
struct CheckWindow {
  std::int64_t low = 0;
  std::int64_t high = 0;
};

// How a round ended: the diagonal of the overlap, or kNoOverlap, and the x where the
// overlapping snake started.
struct RoundEnd {
  std::int64_t diagonal = kNoOverlap;
  std::int64_t snake_start = 0;
};

// One round d >= 1 of one search direction: diagonals d, d - 2, ..., -d of `front.reach`, in
// that order. When `kCheck`, a diagonal in `window` whose path meets the other direction's
// front (x + other[delta - k] >= n) ends the round. The diagonals above and below the window
// run in loops of their own without the check, so only the window's pay for it; the order in
// which diagonals are extended and checked is the same as in one loop. The inputs are taken by
// value: behind references the checking rounds spilled more of them and ran about 3% more
// instructions.
template <bool kCheck, int kStep, typename Cell>
QUILLBAR_NOINLINE RoundEnd extend_round(Front<kStep, Cell> front, RangeSizes sizes, std::int64_t d,
                                        CheckWindow window) {
  Cell* const reach = front.reach;
  const Cell* const other = front.other;
  const Direction<kStep> ids = front.ids;
  const std::int64_t n = sizes.n;
  const std::int64_t m = sizes.m;
  const std::int64_t delta = sizes.delta;
  // Kept in locals like the fields above, so that the loops hold them in registers.
  const std::int64_t check_low = window.low;
  const std::int64_t check_high = window.high;
  // Extends diagonal k from x and stores its reach. A snake needs 0 <= y = x - k < m and
  // x < n (x is never negative). On most diagonals the first ids differ, so the bounds of a
  // longer run are only worked out past them.
  const auto extend = [&](std::int64_t k, std::int64_t x) -> std::int64_t {
    if (x < n && static_cast<std::uint64_t>(x - k) < static_cast<std::uint64_t>(m) &&
        ids.equal(x, x - k)) {
      x = slide(ids, x, k, std::min(n, m + k));
    }
    reach[k] = static_cast<Cell>(x);
    return x;
  };
  // From diagonal k + 1 (down) or k - 1 (right), whichever reached further; a tie goes
  // right. The end diagonals have only one neighbour of the previous round.
  const auto inner_start = [&](std::int64_t k) {
    return std::max(std::int64_t{reach[k - 1]} + 1, std::int64_t{reach[k + 1]});
  };
  const auto in_window = [&](std::int64_t k) {
    return kCheck && k >= check_low && k <= check_high;
  };
  const auto meets = [&](std::int64_t k, std::int64_t x) { return x + other[delta - k] >= n; };

  {
    const std::int64_t start = std::int64_t{reach[d - 1]} + 1;
    const std::int64_t x = extend(d, start);
    if (in_window(d) && meets(d, x)) return {d, start};
  }
  std::int64_t k = d - 2;
  if constexpr (kCheck) {
    for (; k > -d && k > check_high; k -= 2) extend(k, inner_start(k));
    for (; k > -d && k >= check_low; k -= 2) {
      const std::int64_t start = inner_start(k);
      if (meets(k, extend(k, start))) return {k, start};
    }
  }
  for (; k > -d; k -= 2) extend(k, inner_start(k));
  {
    const std::int64_t start = reach[-d + 1];
    const std::int64_t x = extend(-d, start);
    if (in_window(-d) && meets(-d, x)) return {-d, start};
  }
  return {};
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
//   of this search; the overlap checks read the other direction's latest round, whose parity
//   the bounds on |k - delta| select. So no cell is read before this search wrote it, although
//   the arrays are shared by every search.
// - Round 0 is cell 0 of each array: the ranges start and end with different ids, so neither
//   snake moves and no overlap is possible. Only the forward pass checks for an overlap when
//   delta is odd, only the backward pass when it is even.
// - Every diagonal read or written has |k| <= d_last = (n + m + 1) / 2, which is below
//   offset, so it lies in [-offset, offset): no overflow.
// - Reaches are not clamped: an x past n, or a y below 0 or past m, is never extended by a
//   snake and only feeds the next round. Reaches start at 0 and each round adds at most 1
//   beyond n, so 0 <= x <= n + d_last <= 1.5 (N + M) + 1, which a 32-bit Cell holds while
//   N + M <= 2^30 (the condition on which myers_diff picks it).
template <typename Cell>
std::optional<SplitPoint> MyersSearch<Cell>::find_split(const Ranges& ranges) {
  const auto n = static_cast<std::int64_t>(ranges.old_hi - ranges.old_lo);
  const auto m = static_cast<std::int64_t>(ranges.new_hi - ranges.new_lo);
  const std::int64_t delta = n - m;
  const bool delta_odd = delta % 2 != 0;
  const std::int64_t d_last = (n + m + 1) / 2;
  check_invariant(d_last < forward_.offset(), "myers: diagonal arrays smaller than the search");
  Cell* const forward = forward_.center();
  Cell* const backward = backward_.center();
  // The ranges' lines; the backward search reads them from the ends.
  const LineId* const old_first = old_ids_.data() + ranges.old_lo;
  const LineId* const new_first = new_ids_.data() + ranges.new_lo;
  const LineId* const old_last = old_first + n - 1;
  const LineId* const new_last = new_first + m - 1;
  const Front<1, Cell> forward_front{forward, backward, {old_first, new_first}};
  const Front<-1, Cell> backward_front{backward, forward, {old_last, new_last}};
  const RangeSizes sizes{n, m, delta};
  check_invariant(*old_first != *new_first && *old_last != *new_last,
                  "myers: search on ranges with a common end");
  forward[0] = 0;
  backward[0] = 0;

  for (std::int64_t d = 1; d <= d_last; ++d) {
    // Diagonals whose overlap check may pass this round: |k - delta| <= d - 1 forward when
    // delta is odd, |k - delta| <= d backward when it is even.
    if (delta_odd) {
      const RoundEnd end =
          extend_round<true>(forward_front, sizes, d, {delta - (d - 1), delta + (d - 1)});
      if (end.diagonal != kNoOverlap) {
        ++counts_.forward_splits;
        return split_at(ranges, end.snake_start, end.snake_start - end.diagonal);
      }
      extend_round<false>(backward_front, sizes, d, {});
    } else {
      extend_round<false>(forward_front, sizes, d, {});
      const RoundEnd end = extend_round<true>(backward_front, sizes, d, {delta - d, delta + d});
      if (end.diagonal != kNoOverlap) {
        ++counts_.backward_splits;
        const std::int64_t x = backward[end.diagonal];
        return split_at(ranges, n - x, m - (x - end.diagonal));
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
  // 32-bit cells hold every reach while N + M <= 2^30 (see find_split).
  if (old_ids.size() + new_ids.size() <= (std::size_t{1} << 30)) {
    return MyersSearch<std::int32_t>(old_ids, new_ids, counts).run();
  }
  return MyersSearch<std::int64_t>(old_ids, new_ids, counts).run();
}

}  // namespace quillbar::diff
