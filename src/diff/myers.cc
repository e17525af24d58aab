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

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLBAR_MYERS_SSE2 1
#endif

#include "diff/row_reaches.h"
#include "diff/table_support.h"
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

// The edit distance of ranges that no search has measured yet.
constexpr std::int64_t kUnknownDistance = -1;

// A split point with the edit distances of the two halves it leaves, which add up to the
// distance of the ranges: the point lies on a minimal path.
struct Split {
  SplitPoint point;
  std::int64_t first_distance;
  std::int64_t second_distance;
};

// One item of work: ranges to diff, with their edit distance when it is known, or (when
// `is_unchanged_run`) the common suffix that a split range appends once both of its halves are
// done.
struct Frame {
  Ranges ranges;
  bool is_unchanged_run;
  std::int64_t distance = kUnknownDistance;
};

// How a search ended: a split, or no overlap within the rounds it was allowed.
struct SearchEnd {
  std::optional<Split> split;
  bool gave_up = false;
};

// Diagonal extensions of a search counted against one word of a row sweep. Measured here, an
// extension took about 1.3 ns (two releases of a 175,000- and a 200,000-line bundle with 1% of
// their lines in common took 84 s for some 6.6e10 of them) and a sweep word 1.2 ns where every
// line changes the row, far less
// where most leave it as it is. At 2, sweeps are chosen only where they take at most about
// half the search's time even when every row changes.
constexpr std::uint64_t kExtensionsPerSweepWord = 2;

// The diagonal extensions of a search that ends in round d, near enough: round r extends
// r + 1 diagonals in each direction, about d (d + 2) in all by round d.
std::uint64_t search_work(std::int64_t rounds) {
  const auto d = static_cast<std::uint64_t>(rounds);
  return d * (d + 2);
}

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
        diff_ranges(frame.ranges, frame.distance, pending);
      }
    }
    return std::move(script_);
  }

 private:
  void diff_ranges(Ranges ranges, std::int64_t distance, std::vector<Frame>& pending);
  std::optional<Split> find_split(const Ranges& ranges, std::int64_t distance);
  SearchEnd search_split(const Ranges& ranges, std::int64_t max_rounds);
  std::optional<Split> split_from_rows(const Ranges& ranges, std::int64_t distance);
  std::uint64_t one_sided_lines(const Ranges& ranges);
  // What split_from_rows returns when the sweeps give no split, counting the miss.
  std::optional<Split> no_row_split() {
    ++counts_.row_splits_missed;
    return std::nullopt;
  }
  LineId id_limit();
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
  // One more than the largest id, once a row sweep needed it, and the sweeps' memory.
  LineId id_limit_ = 0;
  RowScratch rows_;
  // The ranges reversed, which the backward sweep reads as a forward one.
  std::vector<LineId> old_reversed_;
  std::vector<LineId> new_reversed_;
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

// slide for diagonals known to start inside the ranges, out of line: rounds meet a snake on
// few diagonals, and inlined, its set-up took registers and an induction variable from the
// loop over all of them.
template <int kStep>
QUILLBAR_NOINLINE std::int64_t slide_within(Direction<kStep> ids, std::int64_t x, std::int64_t k,
                                            std::int64_t n, std::int64_t m) {
  return slide(ids, x, k, std::min(n, m + k));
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
// overlapping snake started. A round run with its ids known to lie within the ranges also
// gives bounds on every x and y = x - k it stored.
struct RoundEnd {
  std::int64_t diagonal = kNoOverlap;
  std::int64_t snake_start = 0;
  std::int64_t x_bound = 0;
  std::int64_t y_bound = 0;
};

// Bounds on the x and the y of every reach a round of one direction stored. A round starts
// each diagonal at most one step beyond a reach of the previous round, in x or in y, and only
// a snake moves it further; while both bounds stay below the ends of the ranges less one, the
// next round compares ids without checking its positions against the ends.
struct ReachBounds {
  std::int64_t x = 0;
  std::int64_t y = 0;

  bool next_round_within(std::int64_t n, std::int64_t m) const { return x + 1 < n && y + 1 < m; }
};

// Which diagonals of a round test for an overlap with the other front: none; each in the
// window; or only those in the window where a snake moved x, when the bounds show that a
// diagonal's start cannot reach the other front.
enum class RoundCheck : std::uint8_t { None, Window, Snakes };

#if QUILLBAR_MYERS_SSE2
// Where a vector sweep of inner diagonals stopped: the next diagonal to extend, the furthest
// snake ends so far, and the diagonal whose snake met the other front (kNoOverlap for none)
// with its start.
struct SweepState {
  std::int64_t k;
  std::int64_t snake_x;
  std::int64_t snake_y;
  std::int64_t met = kNoOverlap;
  std::int64_t met_start = 0;
};

// The inner diagonals k, k - 2, ... > low of a round whose starts all lie inside the ranges,
// four a pass with 32-bit cells: the four starts are worked out at once from the previous
// round's cells, which sit between the round's own, and only the ids are compared one
// diagonal at a time, from the highest, as the scalar loop does. When `kSnakes`, a snake that
// meets the other front in `window` ends the sweep. Stops before fewer than four diagonals
// are left.
template <bool kSnakes, int kStep>
QUILLBAR_NOINLINE void sweep_four(std::int32_t* reach, const std::int32_t* other,
                                  Direction<kStep> ids, RangeSizes sizes, CheckWindow window,
                                  std::int64_t low, SweepState& state) {
  const std::int64_t n = sizes.n;
  const std::int64_t m = sizes.m;
  std::int64_t k = state.k;
  const __m128i one = _mm_set1_epi32(1);
  // Lane i is diagonal k - 6 + 2 i; `right` holds the cells of diagonals k - 7 + 2 i, `down`
  // those of k - 5 + 2 i, picked from the cells k - 7 .. k + 2. A pass's `down` is the next
  // one's `right` moved up a lane, so it is never loaded back from the cells just stored,
  // which would stall on the store.
  const auto previous_cells = [&](std::int64_t from) {
    const __m128 first =
        _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(reach + from)));
    const __m128 second =
        _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(reach + from + 4)));
    return _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
  };
  if (k - 6 <= low) return;
  __m128i right = previous_cells(k - 7);
  __m128i down = previous_cells(k - 5);
  for (;;) {
    // max(right + 1, down), a tie to the right; reaches are below 2^31, so signed compares
    // hold.
    const __m128i from_right = _mm_add_epi32(right, one);
    const __m128i down_wins = _mm_cmpgt_epi32(down, from_right);
    const __m128i start =
        _mm_or_si128(_mm_and_si128(down_wins, down), _mm_andnot_si128(down_wins, from_right));
    // The previous round's cells go back unchanged between the new ones.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(reach + (k - 7)), _mm_unpacklo_epi32(right, start));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(reach + (k - 3)), _mm_unpackhi_epi32(right, start));
    alignas(16) std::int32_t starts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(starts), start);
    for (int lane = 3; lane >= 0; --lane) {
      const std::int64_t diagonal = k - 6 + 2 * lane;
      const std::int64_t x = starts[lane];
      if (!ids.equal(x, x - diagonal)) continue;
      const std::int64_t end = slide_within(ids, x, diagonal, n, m);
      state.snake_x = std::max(state.snake_x, end);
      state.snake_y = std::max(state.snake_y, end - diagonal);
      reach[diagonal] = static_cast<std::int32_t>(end);
      if (kSnakes && diagonal >= window.low && diagonal <= window.high &&
          end + other[sizes.delta - diagonal] >= n) {
        state.met = diagonal;
        state.met_start = x;
        return;
      }
    }
    k -= 8;
    if (k - 6 <= low) break;
    const __m128i next_right = previous_cells(k - 7);
    down = _mm_or_si128(_mm_srli_si128(next_right, 4), _mm_slli_si128(right, 12));
    right = next_right;
  }
  state.k = k;
}
#endif

// One round d >= 1 of one search direction: diagonals d, d - 2, ..., -d of `front.reach`, in
// that order. Unless `kCheck` is None, the first diagonal in `window` whose path meets the
// other direction's front (x + other[delta - k] >= n) ends the round. With Window, the
// diagonals above and below the window run in loops of their own without the test, so only
// the window's pay for it; the order in which diagonals are extended and tested is the same as
// in one loop. When `kWithin`, every diagonal starts at an x < n and a y < m (`bounds`, of the
// previous round, say so), so only a snake checks its end, and the round returns the bounds
// of its own reaches. The inputs are taken by value: behind references the checking rounds
// spilled more of them and ran about 3% more instructions.
template <RoundCheck kCheck, bool kWithin, int kStep, typename Cell>
QUILLBAR_NOINLINE RoundEnd extend_round(Front<kStep, Cell> front, RangeSizes sizes, std::int64_t d,
                                        CheckWindow window, ReachBounds bounds) {
  static_assert(kWithin || kCheck != RoundCheck::Snakes, "only bounded rounds skip starts");
  Cell* const reach = front.reach;
  const Cell* const other = front.other;
  const Direction<kStep> ids = front.ids;
  const std::int64_t n = sizes.n;
  const std::int64_t m = sizes.m;
  const std::int64_t delta = sizes.delta;
  // Kept in locals like the fields above, so that the loops hold them in registers.
  const std::int64_t check_low = window.low;
  const std::int64_t check_high = window.high;
  // The furthest snake ends of the round, which only `kWithin` rounds track.
  std::int64_t snake_x = 0;
  std::int64_t snake_y = 0;
  // The diagonal whose snake met the other front in a Snakes round, and its start.
  std::int64_t met = kNoOverlap;
  std::int64_t met_start = 0;
  const auto in_window = [&](std::int64_t k) {
    return kCheck != RoundCheck::None && k >= check_low && k <= check_high;
  };
  const auto meets = [&](std::int64_t k, std::int64_t x) { return x + other[delta - k] >= n; };
  // Extends diagonal k from `start` and stores its reach; in a Snakes round, true when the
  // snake meets the other front. A snake needs 0 <= y = x - k < m and x < n (x is never
  // negative). On most diagonals the first ids differ, so the bounds of a longer run are only
  // worked out past them.
  const auto extend = [&](std::int64_t k, std::int64_t start, std::int64_t& x) -> bool {
    x = start;
    if constexpr (kWithin) {
      if (ids.equal(x, x - k)) {
        x = slide_within(ids, x, k, n, m);
        snake_x = std::max(snake_x, x);
        snake_y = std::max(snake_y, x - k);
        if (kCheck == RoundCheck::Snakes && in_window(k) && meets(k, x)) {
          reach[k] = static_cast<Cell>(x);
          met = k;
          met_start = start;
          return true;
        }
      }
    } else if (x < n && static_cast<std::uint64_t>(x - k) < static_cast<std::uint64_t>(m) &&
               ids.equal(x, x - k)) {
      x = slide(ids, x, k, std::min(n, m + k));
    }
    reach[k] = static_cast<Cell>(x);
    return false;
  };
  const auto done = [&](std::int64_t diagonal, std::int64_t start) {
    return RoundEnd{diagonal, start, std::max(bounds.x + 1, snake_x),
                    std::max(bounds.y + 1, snake_y)};
  };
  // Whether diagonal k, extended from `start`, ends the round.
  const auto ends_round = [&](std::int64_t k, std::int64_t start) {
    std::int64_t x = 0;
    const bool snake_met = extend(k, start, x);
    return snake_met || (kCheck == RoundCheck::Window && in_window(k) && meets(k, x));
  };

  // From diagonal k + 1 (down) or k - 1 (right), whichever reached further; a tie goes
  // right. The end diagonals have only one neighbour of the previous round. `right` carries
  // the reach of diagonal k - 1 of the previous round to the next diagonal, where it is the
  // neighbour above.
  std::int64_t right = reach[d - 1];
  std::int64_t x = 0;
  {
    const std::int64_t start = right + 1;
    if (ends_round(d, start)) return done(d, start);
  }
  const auto inner_start = [&](std::int64_t k) {
    const std::int64_t down = right;
    right = reach[k - 1];
    return std::max(right + 1, down);
  };
  // The inner diagonals k > low from k on without the window's test, two a loop pass, which
  // keeps `right` in turns in two registers rather than moving it; true when a Snakes round
  // met the other front.
  std::int64_t k = d - 2;
  const auto sweep = [&](std::int64_t low) {
    for (; k - 2 > low; k -= 4) {
      if (extend(k, inner_start(k), x)) return true;
      if (extend(k - 2, inner_start(k - 2), x)) return true;
    }
    if (k > low) {
      if (extend(k, inner_start(k), x)) return true;
      k -= 2;
    }
    return false;
  };
  if constexpr (kCheck == RoundCheck::Window) {
    sweep(std::max(-d, check_high));
    for (const std::int64_t low = std::max(-d, check_low - 1); k > low; k -= 2) {
      const std::int64_t start = inner_start(k);
      extend(k, start, x);
      if (meets(k, x)) return done(k, start);
    }
  }
#if QUILLBAR_MYERS_SSE2
  if constexpr (kWithin && kCheck != RoundCheck::Window && sizeof(Cell) == 4) {
    SweepState state{k, snake_x, snake_y};
    sweep_four<kCheck == RoundCheck::Snakes>(reach, other, ids, sizes, window, -d, state);
    k = state.k;
    snake_x = state.snake_x;
    snake_y = state.snake_y;
    if (state.met != kNoOverlap) return done(state.met, state.met_start);
    // The previous round's cell of diagonal k + 1, which the vector sweep stored back as it was.
    right = reach[k + 1];
  }
#endif
  if (sweep(-d)) return done(met, met_start);
  {
    const std::int64_t start = right;
    if (ends_round(-d, start)) return done(-d, start);
  }
  return done(kNoOverlap, 0);
}

// One round as extend_round, without position checks while `bounds` allows, and with overlap
// tests only after snakes while `other` (the bounds of the other direction's latest round)
// shows that no start can meet its front; updates `bounds`, or drops them for good once the
// reaches come near the ends.
template <bool kCheck, int kStep, typename Cell>
RoundEnd run_round(Front<kStep, Cell> front, RangeSizes sizes, std::int64_t d, CheckWindow window,
                   std::optional<ReachBounds>& bounds, const std::optional<ReachBounds>& other) {
  if (!bounds) {
    constexpr RoundCheck check = kCheck ? RoundCheck::Window : RoundCheck::None;
    return extend_round<check, false>(front, sizes, d, window, {});
  }
  RoundEnd end;
  if constexpr (!kCheck) {
    end = extend_round<RoundCheck::None, true>(front, sizes, d, window, *bounds);
  } else if (other && bounds->x + 1 + other->x < sizes.n) {
    end = extend_round<RoundCheck::Snakes, true>(front, sizes, d, window, *bounds);
  } else {
    end = extend_round<RoundCheck::Window, true>(front, sizes, d, window, *bounds);
  }
  bounds = ReachBounds{end.x_bound, end.y_bound};
  if (!bounds->next_round_within(sizes.n, sizes.m)) bounds.reset();
  return end;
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
// The search gives up after `max_rounds` rounds.
template <typename Cell>
SearchEnd MyersSearch<Cell>::search_split(const Ranges& ranges, std::int64_t max_rounds) {
  const auto n = static_cast<std::int64_t>(ranges.old_hi - ranges.old_lo);
  const auto m = static_cast<std::int64_t>(ranges.new_hi - ranges.new_lo);
  const std::int64_t delta = n - m;
  const bool delta_odd = delta % 2 != 0;
  const std::int64_t d_last = (n + m + 1) / 2;
  const std::int64_t d_stop = std::min(d_last, max_rounds);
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
  // Round 0 stored x = y = 0 in both directions.
  const ReachBounds start_bounds{};
  std::optional<ReachBounds> forward_bounds;
  std::optional<ReachBounds> backward_bounds;
  if (start_bounds.next_round_within(n, m)) {
    forward_bounds = start_bounds;
    backward_bounds = start_bounds;
  }

  for (std::int64_t d = 1; d <= d_stop; ++d) {
    // Diagonals whose overlap check may pass this round: |k - delta| <= d - 1 forward when
    // delta is odd, |k - delta| <= d backward when it is even.
    if (delta_odd) {
      const RoundEnd end =
          run_round<true>(forward_front, sizes, d, {delta - (d - 1), delta + (d - 1)},
                          forward_bounds, backward_bounds);
      if (end.diagonal != kNoOverlap) {
        ++counts_.forward_splits;
        return {Split{split_at(ranges, end.snake_start, end.snake_start - end.diagonal), d, d - 1}};
      }
      run_round<false>(backward_front, sizes, d, {}, backward_bounds, forward_bounds);
    } else {
      run_round<false>(forward_front, sizes, d, {}, forward_bounds, backward_bounds);
      const RoundEnd end = run_round<true>(backward_front, sizes, d, {delta - d, delta + d},
                                           backward_bounds, forward_bounds);
      if (end.diagonal != kNoOverlap) {
        ++counts_.backward_splits;
        const std::int64_t x = backward[end.diagonal];
        return {Split{split_at(ranges, n - x, m - (x - end.diagonal)), d, d}};
      }
    }
  }
  if (d_stop < d_last) return {std::nullopt, true};
  ++counts_.searches_without_split;
  return {};
}

template <typename Cell>
LineId MyersSearch<Cell>::id_limit() {
  if (id_limit_ == 0) {
    LineId largest = 0;
    for (const LineId id : old_ids_) largest = std::max(largest, id);
    for (const LineId id : new_ids_) largest = std::max(largest, id);
    check_invariant(largest < UINT32_MAX, "myers: line id without room for a limit");
    id_limit_ = largest + 1;
  }
  return id_limit_;
}

// Lines of the ranges whose id does not occur on the other side: none of them can be
// matched, so their number bounds the edit distance from below.
template <typename Cell>
std::uint64_t MyersSearch<Cell>::one_sided_lines(const Ranges& ranges) {
  const std::span<const LineId> old_range =
      old_ids_.subspan(ranges.old_lo, ranges.old_hi - ranges.old_lo);
  const std::span<const LineId> new_range =
      new_ids_.subspan(ranges.new_lo, ranges.new_hi - ranges.new_lo);
  // Bit 0: occurs among the old lines, bit 1: among the new lines.
  std::vector<std::uint8_t> sides(id_limit(), 0);
  for (const LineId id : old_range) sides[id] |= 1;
  for (const LineId id : new_range) sides[id] |= 2;
  std::uint64_t count = 0;
  for (const LineId id : old_range) count += sides[id] == 1 ? 1 : 0;
  for (const LineId id : new_range) count += sides[id] == 2 ? 1 : 0;
  return count;
}

// The split the search would find, worked out from row sweeps (see row_reaches.h): the
// reaches of the rounds in which the search's fronts first overlap, and the search's own
// overlap check over them, diagonal by diagonal in its order. An odd delta meets in forward
// round d = (D + 1) / 2 against backward round d - 1, where the snake's start needs forward
// round d - 1 too; an even delta in backward round d = D / 2 against forward round d. The
// backward search is the forward one over the reversed ranges. Nothing when no diagonal
// overlaps, which would mean that the reaches are not the search's.
template <typename Cell>
std::optional<Split> MyersSearch<Cell>::split_from_rows(const Ranges& ranges,
                                                        std::int64_t distance) {
  const auto n = static_cast<std::int64_t>(ranges.old_hi - ranges.old_lo);
  const auto m = static_cast<std::int64_t>(ranges.new_hi - ranges.new_lo);
  const std::int64_t delta = n - m;
  const std::span<const LineId> old_range = old_ids_.subspan(ranges.old_lo, std::size_t(n));
  const std::span<const LineId> new_range = new_ids_.subspan(ranges.new_lo, std::size_t(m));
  const LineId limit = id_limit();
  if (distance == kUnknownDistance) {
    const std::optional<std::uint64_t> common =
        reaches_from_rows(old_range, new_range, limit, {}, rows_);
    if (!common) return no_row_split();
    distance = n + m - 2 * static_cast<std::int64_t>(*common);
  }
  // The ranges differ at both ends, and a distance has the parity of n + m.
  if (distance <= 0 || distance % 2 != (delta % 2 != 0 ? 1 : 0)) return no_row_split();
  old_reversed_.assign(old_range.rbegin(), old_range.rend());
  new_reversed_.assign(new_range.rbegin(), new_range.rend());
  const std::span<const LineId> old_reversed = old_reversed_;
  const std::span<const LineId> new_reversed = new_reversed_;
  const std::int64_t d = (distance + 1) / 2;
  if (delta % 2 != 0) {
    RoundReaches forward[] = {RoundReaches(d), RoundReaches(d - 1)};
    RoundReaches backward[] = {RoundReaches(d - 1)};
    if (!reaches_from_rows(old_range, new_range, limit, forward, rows_) ||
        !reaches_from_rows(old_reversed, new_reversed, limit, backward, rows_)) {
      return no_row_split();
    }
    const RoundReaches& before = forward[1];
    for (std::int64_t k = d; k >= -d; k -= 2) {
      if (k < delta - (d - 1) || k > delta + (d - 1)) continue;
      if (forward[0].at(k) + backward[0].at(delta - k) < n) continue;
      const std::int64_t start = k == d    ? before.at(d - 1) + 1
                                 : k == -d ? before.at(-d + 1)
                                           : std::max(before.at(k - 1) + 1, before.at(k + 1));
      ++counts_.forward_splits;
      ++counts_.row_splits;
      return Split{split_at(ranges, start, start - k), d, d - 1};
    }
  } else {
    RoundReaches forward[] = {RoundReaches(d)};
    RoundReaches backward[] = {RoundReaches(d)};
    if (!reaches_from_rows(old_range, new_range, limit, forward, rows_) ||
        !reaches_from_rows(old_reversed, new_reversed, limit, backward, rows_)) {
      return no_row_split();
    }
    for (std::int64_t k = d; k >= -d; k -= 2) {
      if (k < delta - d || k > delta + d) continue;
      const std::int64_t x = backward[0].at(k);
      if (x + forward[0].at(delta - k) < n) continue;
      ++counts_.backward_splits;
      ++counts_.row_splits;
      return Split{split_at(ranges, n - x, m - (x - k)), d, d};
    }
  }
  return no_row_split();
}

// The split of `ranges`, from the search or from row sweeps, whichever costs less: the search
// takes about d^2 diagonal extensions to end in round d, the sweeps n m / 64 words each. With
// the distance unknown, the lines of one side only bound it from below; a search that still
// runs past the point where the sweeps would have been cheaper gives up for them.
template <typename Cell>
std::optional<Split> MyersSearch<Cell>::find_split(const Ranges& ranges, std::int64_t distance) {
  const std::uint64_t n = ranges.old_hi - ranges.old_lo;
  const std::uint64_t m = ranges.new_hi - ranges.new_lo;
  const std::int64_t all_rounds = static_cast<std::int64_t>((n + m + 1) / 2);
  if (method_ == MyersSplitMethod::Search) return search_split(ranges, all_rounds).split;
  const std::uint64_t sweep_work = row_sweep_words(n, m) * kExtensionsPerSweepWord;
  std::int64_t max_rounds = all_rounds;
  if (method_ == MyersSplitMethod::Rows) {
    max_rounds = 0;
  } else if (distance != kUnknownDistance) {
    if (search_work((distance + 1) / 2) > 2 * sweep_work) max_rounds = 0;
  } else if (search_work(all_rounds) > 3 * sweep_work) {
    const auto bound = static_cast<std::int64_t>(one_sided_lines(ranges));
    max_rounds = search_work((bound + 1) / 2) > 3 * sweep_work
                     ? 0
                     : static_cast<std::int64_t>(square_root_floor(3 * sweep_work));
  }
  if (max_rounds > 0) {
    SearchEnd end = search_split(ranges, max_rounds);
    if (!end.gave_up) return end.split;
  }
  if (std::optional<Split> split = split_from_rows(ranges, distance)) return split;
  return search_split(ranges, all_rounds).split;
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
