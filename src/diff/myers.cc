// Linear-space Myers diff over interned line ids. Ranges are cut at a middle snake until every
// piece is a common run or a one-sided change; ops are appended in position order, so the old
// ranges of Unchanged and Removed ops tile the old sequence and those of Unchanged and Added ops
// tile the new one. Work is kept on an explicit stack, so no input can exhaust the call stack.
// This file holds the frames of that work and the search; the rounds of the search are in
// myers_round.h, the choice between search and row sweeps and the sweeps' split in
// myers_split.cc.
#include "diff/myers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "diff/myers_round.h"
#include "diff/myers_split.h"
#include "support/fatal.h"

namespace quillbar::diff {
namespace {

using myers_round::Front;
using myers_round::kNoOverlap;
using myers_round::RangeSizes;
using myers_round::ReachBounds;
using myers_round::RoundEnd;
using myers_round::run_round;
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

// One item of work: ranges to diff, with their edit distance when it is known, or (when
// `is_unchanged_run`) the common suffix that a split range appends once both of its halves are
// done.
struct Frame {
  Ranges ranges;
  bool is_unchanged_run;
  std::int64_t distance = kUnknownDistance;
};

// How a search ended: a split, or none within its budget; then what it spent by which round.
struct SearchEnd {
  std::optional<Split> split;
  bool gave_up = false;
  std::uint64_t spent = 0;
  std::int64_t rounds = 0;
};

template <typename Cell>
class MyersSearch {
 public:
  MyersSearch(std::span<const LineId> old_ids, std::span<const LineId> new_ids,
              MyersSplitMethod method, MyersSearchCounts& counts)
      : old_ids_(old_ids),
        new_ids_(new_ids),
        // Every search runs on sub-ranges with n + m <= N + M and touches only diagonals
        // |k| <= (n + m + 1) / 2; the + 1 keeps that bound strictly below the offset.
        forward_(static_cast<std::int64_t>((old_ids.size() + new_ids.size() + 1) / 2 + 1)),
        backward_(forward_.offset()),
        method_(method),
        counts_(counts),
        rows_(old_ids, new_ids, counts) {}

  std::vector<EditOp> run() && {
    std::vector<Frame> pending{Frame{{0, old_ids_.size(), 0, new_ids_.size()}, false}};
    while (!pending.empty()) {
      const Frame frame = pending.back();
      pending.pop_back();
      if (frame.is_unchanged_run) {
        script_.push_back(
            EditOp::unchanged(frame.ranges.old_lo, frame.ranges.new_lo, frame.ranges.old_count()));
      } else {
        diff_ranges(frame.ranges, frame.distance, pending);
      }
    }
    return std::move(script_);
  }

 private:
  void diff_ranges(Ranges ranges, std::int64_t distance, std::vector<Frame>& pending);
  std::optional<Split> find_split(const Ranges& ranges, std::int64_t distance);
  // The two fronts of a search, the bounds of their reaches, the next round and what the
  // rounds so far cost: a search that gave up goes on from here while no other search has
  // used the diagonal arrays.
  struct Fronts {
    Front<1, Cell> forward;
    Front<-1, Cell> backward;
    RangeSizes sizes;
    std::optional<ReachBounds> forward_bounds;
    std::optional<ReachBounds> backward_bounds;
    std::int64_t next_round = 1;
    std::uint64_t spent = 0;
  };
  Fronts start_fronts(const Ranges& ranges);
  SearchEnd search_split(const Ranges& ranges, SearchBudget budget) {
    Fronts fronts = start_fronts(ranges);
    return continue_search(ranges, fronts, budget);
  }
  SearchEnd continue_search(const Ranges& ranges, Fronts& fronts, SearchBudget budget);
  static bool gives_up(const Fronts& fronts, const SearchBudget& budget, std::int64_t meeting);
  std::optional<Split> rows_split(const Ranges& ranges, std::int64_t distance);
  std::uint64_t common_prefix(std::uint64_t old_lo, std::uint64_t old_hi, std::uint64_t new_lo,
                              std::uint64_t new_hi) const;
  std::uint64_t common_suffix(std::uint64_t old_lo, std::uint64_t old_hi, std::uint64_t new_lo,
                              std::uint64_t new_hi) const;

  std::span<const LineId> old_ids_;
  std::span<const LineId> new_ids_;
  DiagonalArray<Cell> forward_;
  DiagonalArray<Cell> backward_;
  MyersSplitMethod method_;
  MyersSearchCounts& counts_;
  RowSplitter rows_;
  SearchRate rate_;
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
void MyersSearch<Cell>::diff_ranges(Ranges ranges, std::int64_t distance,
                                    std::vector<Frame>& pending) {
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
    // Common ends change no edit distance.
    if (const std::optional<Split> split = find_split(ranges, distance)) {
      const SplitPoint at = split->point;
      if (suffix > 0) pending.push_back(suffix_run);
      pending.push_back({{at.old_index, ranges.old_hi, at.new_index, ranges.new_hi},
                         false,
                         split->second_distance});
      pending.push_back({{ranges.old_lo, at.old_index, ranges.new_lo, at.new_index},
                         false,
                         split->first_distance});
      return;
    }
  }
  // Also "remove all, add all" for a range that both sides share lines in yet no search split:
  // never, since the fronts always meet (row_reaches.h, point 7), and strict builds stop in
  // search_split before it.
  if (old_count > 0) script_.push_back(EditOp::removed(ranges.old_lo, old_count, ranges.new_lo));
  if (new_count > 0) script_.push_back(EditOp::added(ranges.old_lo, ranges.new_lo, new_count));
  if (suffix > 0) script_.push_back(EditOp::unchanged(ranges.old_hi, ranges.new_hi, suffix));
}

template <typename Cell>
typename MyersSearch<Cell>::Fronts MyersSearch<Cell>::start_fronts(const Ranges& ranges) {
  const auto n = static_cast<std::int64_t>(ranges.old_count());
  const auto m = static_cast<std::int64_t>(ranges.new_count());
  check_invariant(all_rounds(ranges) < forward_.offset(),
                  "myers: diagonal arrays smaller than the search");
  Cell* const forward = forward_.center();
  Cell* const backward = backward_.center();
  // The ranges' lines; the backward search reads them from the ends.
  const LineId* const old_first = old_ids_.data() + ranges.old_lo;
  const LineId* const new_first = new_ids_.data() + ranges.new_lo;
  const LineId* const old_last = old_first + n - 1;
  const LineId* const new_last = new_first + m - 1;
  check_invariant(*old_first != *new_first && *old_last != *new_last,
                  "myers: search on ranges with a common end");
  forward[0] = 0;
  backward[0] = 0;
  Fronts fronts{{forward, backward, {old_first, new_first}},
                {backward, forward, {old_last, new_last}},
                {n, m, n - m},
                {},
                {}};
  // Round 0 stored x = y = 0 in both directions.
  const ReachBounds start_bounds{};
  if (start_bounds.next_round_within(n, m)) {
    fronts.forward_bounds = start_bounds;
    fronts.backward_bounds = start_bounds;
  }
  return fronts;
}

// Whether a search gives up before its next round. At an unknown distance and a pace it can
// trust, its pace predicts what it will spend in all: it goes on while that fits within
// `budget.paced_limit()`, but never past three quarters of it, since a pace can still slow
// down.
template <typename Cell>
bool MyersSearch<Cell>::gives_up(const Fronts& fronts, const SearchBudget& budget,
                                 std::int64_t meeting) {
  const std::int64_t rounds = fronts.next_round - 1;
  const std::uint64_t spent = fronts.spent;
  if (meeting == 0 && fronts.forward_bounds && fronts.backward_bounds) {
    const std::int64_t at_pace = meeting_round_at_pace(
        rounds, fronts.forward_bounds->x + fronts.backward_bounds->x,
        fronts.forward_bounds->y + fronts.backward_bounds->y, fronts.sizes.n, fronts.sizes.m);
    if (pace_trusted(rounds, at_pace)) {
      const std::uint64_t limit = budget.paced_limit();
      return spent > limit / 4 * 3 || search_at_pace_would_exceed(spent, rounds, at_pace, limit);
    }
  }
  return search_would_exceed(spent, rounds, meeting, budget.work);
}

// Middle-snake search of Myers' O(ND) difference algorithm in its linear-space form. Round d
// extends every forward and every backward path that uses d edits as far as matching lines allow;
// the first overlap of the two fronts lies on a minimal path, and the range is split where the
// overlapping snake starts, so that the snake becomes the common prefix of the second half.
// Invariants:
// - forward_ cell k: the furthest x (old lines consumed from old_lo) of a forward path with d
//   edits on diagonal k = x - y. backward_ cell k: the same counted back from old_hi and
//   new_hi, so backward diagonal k is forward diagonal delta - k.
// - Round d writes diagonals -d, -d+2, ..., d and uses only diagonals of the previous round
//   of this search; the overlap checks read the other direction's latest round, whose parity
//   the bounds on |k - delta| select. So no cell is read before this search wrote it, although
//   the arrays are shared by every search. (The vector sweep also loads, and drops, cells of
//   the round's own parity within |k| <= d, which round d - 2 or round d itself wrote, and
//   stores the previous round's cells back unchanged.)
// - A meeting is decided at a snake's start (row_reaches.h, point 6), so a round whose starts
//   all fall short of the other front skips the overlap test (run_round, myers_round.h).
// - Round 0 is cell 0 of each array: the ranges start and end with different ids, so neither
//   snake moves and no overlap is possible. Only the forward pass checks for an overlap when
//   delta is odd, only the backward pass when it is even.
// - Every diagonal read or written has |k| <= d_last = (n + m + 1) / 2, which is below
//   offset, so it lies in [-offset, offset): no overflow.
// - Reaches are not clamped: an x past n, or a y below 0 or past m, is never extended by a
//   snake and only feeds the next round. Reaches start at 0 and each round adds at most 1
//   beyond n, so 0 <= x <= n + d_last <= 1.5 (N + M) + 1, which a 32-bit Cell holds while
//   N + M <= 2^30 (the condition on which myers_diff picks it).
// - A split found in round d leaves halves at distances d and d - 1 (odd delta, distance
//   2d - 1) or d and d (even delta, distance 2d).
// The search gives up before a round once it has spent its budget, or once it predicts that it
// would spend it (gives_up).
template <typename Cell>
SearchEnd MyersSearch<Cell>::continue_search(const Ranges& ranges, Fronts& fronts,
                                             SearchBudget budget) {
  const auto [n, m, delta] = fronts.sizes;
  const bool delta_odd = delta % 2 != 0;
  const std::int64_t d_last = all_rounds(ranges);
  const std::int64_t meeting =
      budget.distance == kUnknownDistance ? 0 : meeting_round(budget.distance);
  std::uint64_t& spent = fronts.spent;
  for (std::int64_t& d = fronts.next_round; d <= d_last; ++d) {
    if (gives_up(fronts, budget, meeting)) return {{}, true, spent, d - 1};
    // Diagonals whose overlap check may pass this round: |k - delta| <= d - 1 forward when
    // delta is odd, |k - delta| <= d backward when it is even.
    if (delta_odd) {
      const RoundEnd end =
          run_round<true>(fronts.forward, fronts.sizes, d, {delta - (d - 1), delta + (d - 1)},
                          fronts.forward_bounds, fronts.backward_bounds);
      if (end.diagonal != kNoOverlap) {
        ++counts_.forward_splits;
        return {Split{split_at(ranges, end.snake_start, end.snake_start - end.diagonal), d, d - 1},
                false, spent, d - 1};
      }
      const RoundEnd other = run_round<false>(fronts.backward, fronts.sizes, d, {},
                                              fronts.backward_bounds, fronts.forward_bounds);
      spent += search_cost(d, end.snakes + other.snakes);
    } else {
      const RoundEnd other = run_round<false>(fronts.forward, fronts.sizes, d, {},
                                              fronts.forward_bounds, fronts.backward_bounds);
      const RoundEnd end = run_round<true>(fronts.backward, fronts.sizes, d, {delta - d, delta + d},
                                           fronts.backward_bounds, fronts.forward_bounds);
      if (end.diagonal != kNoOverlap) {
        ++counts_.backward_splits;
        const std::int64_t x = fronts.backward.reach[end.diagonal];
        return {Split{split_at(ranges, n - x, m - (x - end.diagonal)), d, d}, false, spent, d - 1};
      }
      spent += search_cost(d, end.snakes + other.snakes);
    }
  }
  // The fronts meet by round d_last (row_reaches.h, point 7); release builds fall back to
  // removing and adding the whole ranges.
  check_invariant(!support::kStrictChecks, "myers: search ended without a split");
  return {};
}

// The split of `ranges`, by the search or from row sweeps, whichever costs less. The search's
// cost is known only once it has run: it runs with the sweeps' cost as its budget and gives up
// for them when it would spend more. With the distance unknown, a first search gets half of
// what an LCS length pass costs, unless its pace shows that it will end within what the
// sweeps cost; on few distinct lines its pace soon shows that it would not, and it gives up
// early, for what it spent is lost. Should it give up, that pass measures the distance, which
// the sweeps need anyway, and the search goes on with what it has spent predicting its whole
// cost. At a known distance, what the searches so far spent per extension (SearchRate)
// predicts the cost of the next before it runs.
template <typename Cell>
std::optional<Split> MyersSearch<Cell>::find_split(const Ranges& ranges, std::int64_t distance) {
  if (method_ == MyersSplitMethod::Search)
    return search_split(ranges, SearchBudget::unlimited()).split;
  if (method_ == MyersSplitMethod::Rows) return rows_split(ranges, distance);
  const SweepCosts costs = rows_.sweep_costs(ranges);
  const std::uint64_t rows_work = costs.split_at_known_distance;
  if (distance == kUnknownDistance) {
    if (rows_.distance_bound_exceeds(ranges, costs.split_at_unknown_distance))
      return rows_split(ranges, distance);
    Fronts fronts = start_fronts(ranges);
    const SearchEnd first = continue_search(
        ranges, fronts, {costs.length_pass / 2, kUnknownDistance, costs.split_at_unknown_distance});
    if (!first.gave_up) {
      rate_.add(first.spent, first.rounds);
      return first.split;
    }
    const std::optional<std::int64_t> measured = rows_.measure_distance(ranges);
    if (!measured) return rows_split(ranges, distance);
    distance = *measured;
    // The search goes on where it stopped, now that it can predict its cost; what it spent is
    // spent either way. Its own rounds so far predict the rest: going on until its spending
    // shows it would cost more than the sweeps is where a search of a distance far past its
    // budget spent most.
    SearchRate own_rate;
    own_rate.add(first.spent, first.rounds);
    if (own_rate.predict(meeting_round(distance)) > static_cast<double>(rows_work + first.spent)) {
      // Its rounds also price the searches of the halves, which would otherwise start blind.
      rate_.add(first.spent, first.rounds);
      return rows_split(ranges, distance);
    }
    const SearchEnd end = continue_search(ranges, fronts, {rows_work + first.spent, distance});
    rate_.add(end.spent, end.rounds);
    if (!end.gave_up) return end.split;
    return rows_split(ranges, distance);
  }
  if (rate_.predict(meeting_round(distance)) > static_cast<double>(rows_work)) {
    return rows_split(ranges, distance);
  }
  const SearchEnd end = search_split(ranges, {rows_work, distance});
  rate_.add(end.spent, end.rounds);
  if (!end.gave_up) return end.split;
  return rows_split(ranges, distance);
}

// The split from row sweeps, and from the whole search should the sweeps find none.
template <typename Cell>
std::optional<Split> MyersSearch<Cell>::rows_split(const Ranges& ranges, std::int64_t distance) {
  if (std::optional<Split> split = rows_.split_from_rows(ranges, distance)) return split;
  return search_split(ranges, SearchBudget::unlimited()).split;
}

}  // namespace

std::vector<EditOp> myers_diff(std::span<const LineId> old_ids, std::span<const LineId> new_ids) {
  MyersSearchCounts unused;
  return myers_diff(old_ids, new_ids, unused);
}

std::vector<EditOp> myers_diff(std::span<const LineId> old_ids, std::span<const LineId> new_ids,
                               MyersSearchCounts& counts) {
  return myers_diff(old_ids, new_ids, MyersSplitMethod::Cheaper, counts);
}

std::vector<EditOp> myers_diff(std::span<const LineId> old_ids, std::span<const LineId> new_ids,
                               MyersSplitMethod method, MyersSearchCounts& counts) {
  // 32-bit cells hold every reach while N + M <= 2^30 (see find_split).
  if (old_ids.size() + new_ids.size() <= (std::size_t{1} << 30)) {
    return MyersSearch<std::int32_t>(old_ids, new_ids, method, counts).run();
  }
  return MyersSearch<std::int64_t>(old_ids, new_ids, method, counts).run();
}

}  // namespace quillbar::diff
