// The round machinery of the Myers middle-snake search (myers.cc): the ids of one search
// direction, the slides along common lines, and one round of one direction, with its scalar
// and SSE2 sweeps over the diagonals. Why the rounds give what they give, and why the order
// of their diagonals matters, is argued in row_reaches.h. Only myers.cc includes this file.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLBAR_MYERS_SSE2 1
#endif

#include "diff/line.h"
#include "diff/row_reaches.h"

namespace quillbar::diff::myers_round {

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
  // The snakes the round slid along and their lines, which the search prices its work by.
  std::int64_t snakes = 0;
  std::int64_t snake_lines = 0;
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

// Which diagonals of a round test for an overlap with the other front: none, or each in the
// window. A round whose starts all fall short of the other front needs no test (row_reaches.h,
// point 6).
enum class RoundCheck : std::uint8_t { None, Window };

#if QUILLBAR_MYERS_SSE2
// The inner diagonals k, k - 2, ... > low of a round without overlap tests whose starts all lie
// inside the ranges, four a pass with 32-bit cells: the four starts are worked out at once
// from the previous round's cells, which sit between the round's own, as inner_diagonal_start
// (row_reaches.h) does one at a time, and only the ids are compared one diagonal at a time,
// from the highest, as the scalar loop does. Stops before fewer than four diagonals are left;
// returns the next diagonal to extend, widens `snake_x` and `snake_y` to the furthest snake
// ends and counts the snakes and their lines.
template <int kStep>
QUILLBAR_NOINLINE std::int64_t sweep_four(std::int32_t* reach, Direction<kStep> ids,
                                          RangeSizes sizes, std::int64_t k, std::int64_t low,
                                          std::int64_t& snake_x, std::int64_t& snake_y,
                                          std::int64_t& snakes, std::int64_t& snake_lines) {
  const std::int64_t n = sizes.n;
  const std::int64_t m = sizes.m;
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
  if (k - 6 <= low) return k;
  __m128i right = previous_cells(k - 7);
  __m128i down = previous_cells(k - 5);
  for (;;) {
    // max(right + 1, down); reaches are below 2^31, so signed compares hold.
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
      snake_x = std::max(snake_x, end);
      snake_y = std::max(snake_y, end - diagonal);
      ++snakes;
      snake_lines += end - x;
      reach[diagonal] = static_cast<std::int32_t>(end);
    }
    k -= 8;
    if (k - 6 <= low) break;
    const __m128i next_right = previous_cells(k - 7);
    down = _mm_or_si128(_mm_srli_si128(next_right, 4), _mm_slli_si128(right, 12));
    right = next_right;
  }
  return k;
}
#endif

// The diagonals of one round d >= 1 of one direction, extended one at a time. When `kWithin`,
// every diagonal starts at an x < n and a y < m (the bounds of the previous round say so), so
// only a snake checks its end, and the round tracks the bounds of its own reaches. Lives on the
// stack of extend_round, whose loops keep its fields in registers.
template <RoundCheck kCheck, bool kWithin, int kStep, typename Cell>
class RoundDiagonals {
 public:
  RoundDiagonals(Front<kStep, Cell> front, RangeSizes sizes, CheckWindow window, ReachBounds bounds)
      : reach_(front.reach),
        other_(front.other),
        ids_(front.ids),
        n_(sizes.n),
        m_(sizes.m),
        delta_(sizes.delta),
        check_low_(window.low),
        check_high_(window.high),
        bounds_(bounds) {}

  std::int64_t previous(std::int64_t k) const { return reach_[k]; }
  bool in_window(std::int64_t k) const {
    return kCheck != RoundCheck::None && k >= check_low_ && k <= check_high_;
  }
  // Whether a path of this direction at x on diagonal k overlaps the other front.
  bool meets(std::int64_t k, std::int64_t x) const { return x + other_[delta_ - k] >= n_; }

  // Extends diagonal k from `start` and stores its reach, which it returns. A snake needs
  // 0 <= y = x - k < m and x < n (x is never negative). On most diagonals the first ids
  // differ, so the bounds of a longer run are only worked out past them.
  std::int64_t extend(std::int64_t k, std::int64_t start) {
    std::int64_t x = start;
    if constexpr (kWithin) {
      if (ids_.equal(x, x - k)) {
        x = slide_within(ids_, x, k, n_, m_);
        snake_x_ = std::max(snake_x_, x);
        snake_y_ = std::max(snake_y_, x - k);
        count_snake(start, x);
      }
    } else if (x < n_ && static_cast<std::uint64_t>(x - k) < static_cast<std::uint64_t>(m_) &&
               ids_.equal(x, x - k)) {
      x = slide(ids_, x, k, std::min(n_, m_ + k));
      count_snake(start, x);
    }
    reach_[k] = static_cast<Cell>(x);
    return x;
  }
  // Extends diagonal k; whether it meets the other front within the window.
  bool extend_and_meets(std::int64_t k, std::int64_t start) {
    const std::int64_t x = extend(k, start);
    return in_window(k) && meets(k, x);
  }

  // The inner diagonals k > low from k on without the window's test, two a loop pass, which
  // keeps `right`, the previous round's reach of diagonal k - 1 as it moves down, in turns in
  // two registers rather than moving it. Returns the next diagonal.
  std::int64_t sweep(std::int64_t k, std::int64_t low, std::int64_t& right) {
    for (; k - 2 > low; k -= 4) {
      extend(k, next_start(k, right));
      extend(k - 2, next_start(k - 2, right));
    }
    if (k > low) {
      extend(k, next_start(k, right));
      k -= 2;
    }
    return k;
  }
  // The start of inner diagonal k, where `right` holds the previous round's reach of k + 1
  // and is moved on to that of k - 1.
  std::int64_t next_start(std::int64_t k, std::int64_t& right) const {
    const std::int64_t down = right;
    right = reach_[k - 1];
    return inner_diagonal_start(right, down);
  }

#if QUILLBAR_MYERS_SSE2
  std::int64_t sweep_vector(std::int64_t k, std::int64_t low) {
    return sweep_four(reach_, ids_, {n_, m_, delta_}, k, low, snake_x_, snake_y_, snakes_,
                      snake_lines_);
  }
#endif

  // The round's end at `diagonal` (kNoOverlap for none), with the bounds of its reaches.
  RoundEnd end(std::int64_t diagonal, std::int64_t start) const {
    return RoundEnd{
        diagonal, start,       std::max(bounds_.x + 1, snake_x_), std::max(bounds_.y + 1, snake_y_),
        snakes_,  snake_lines_};
  }

 private:
  void count_snake(std::int64_t start, std::int64_t end) {
    ++snakes_;
    snake_lines_ += end - start;
  }

  Cell* reach_;
  const Cell* other_;
  Direction<kStep> ids_;
  std::int64_t n_;
  std::int64_t m_;
  std::int64_t delta_;
  std::int64_t check_low_;
  std::int64_t check_high_;
  ReachBounds bounds_;
  // The furthest snake ends of the round, which only `kWithin` rounds track.
  std::int64_t snake_x_ = 0;
  std::int64_t snake_y_ = 0;
  std::int64_t snakes_ = 0;
  std::int64_t snake_lines_ = 0;
};

// One round d >= 1 of one search direction: diagonals d, d - 2, ..., -d of `front.reach`, in
// that order, which split_from_rows (myers_split.cc) follows. With Window, the first diagonal
// in `window` whose path meets the other direction's front ends the round; the diagonals above
// and below the window run in loops of their own without the test, so only the window's pay
// for it, in the same order as one loop. The inputs are taken by value: behind references the
// checking rounds spilled more of them and ran about 3% more instructions.
template <RoundCheck kCheck, bool kWithin, int kStep, typename Cell>
QUILLBAR_NOINLINE RoundEnd extend_round(Front<kStep, Cell> front, RangeSizes sizes, std::int64_t d,
                                        CheckWindow window, ReachBounds bounds) {
  RoundDiagonals<kCheck, kWithin, kStep, Cell> round(front, sizes, window, bounds);
  const auto previous = [&](std::int64_t k) { return round.previous(k); };
  {
    const std::int64_t start = diagonal_start(d, d, previous);
    if (round.extend_and_meets(d, start)) return round.end(d, start);
  }
  // The previous round's reach of diagonal k + 1 as k moves down (see RoundDiagonals::sweep).
  std::int64_t right = round.previous(d - 1);
  std::int64_t k = d - 2;
  if constexpr (kCheck == RoundCheck::Window) {
    k = round.sweep(k, std::max(-d, window.high), right);
    for (const std::int64_t low = std::max(-d, window.low - 1); k > low; k -= 2) {
      const std::int64_t start = round.next_start(k, right);
      if (round.meets(k, round.extend(k, start))) return round.end(k, start);
    }
  }
#if QUILLBAR_MYERS_SSE2
  if constexpr (kWithin && kCheck == RoundCheck::None && sizeof(Cell) == 4) {
    k = round.sweep_vector(k, -d);
    // The previous round's cell of diagonal k + 1, which the vector sweep stored back as it was.
    right = round.previous(k + 1);
  }
#endif
  k = round.sweep(k, -d, right);
  {
    const std::int64_t start = diagonal_start(-d, d, previous);
    if (round.extend_and_meets(-d, start)) return round.end(-d, start);
  }
  return round.end(kNoOverlap, 0);
}

// One round as extend_round, without position checks while `bounds` allows, and without overlap
// tests while `other` (the bounds of the other direction's latest round) shows that no start
// can meet its front, and so no snake either (row_reaches.h, point 6); updates `bounds`, or
// drops them for good once the reaches come near the ends.
template <bool kCheck, int kStep, typename Cell>
RoundEnd run_round(Front<kStep, Cell> front, RangeSizes sizes, std::int64_t d, CheckWindow window,
                   std::optional<ReachBounds>& bounds, const std::optional<ReachBounds>& other) {
  if (!bounds) {
    constexpr RoundCheck check = kCheck ? RoundCheck::Window : RoundCheck::None;
    return extend_round<check, false>(front, sizes, d, window, {});
  }
  const bool may_meet = kCheck && !(other && bounds->x + 1 + other->x < sizes.n);
  const RoundEnd end =
      may_meet ? extend_round<RoundCheck::Window, true>(front, sizes, d, window, *bounds)
               : extend_round<RoundCheck::None, true>(front, sizes, d, window, *bounds);
  bounds = ReachBounds{end.x_bound, end.y_bound};
  if (!bounds->next_round_within(sizes.n, sizes.m)) bounds.reset();
  return end;
}

}  // namespace quillbar::diff::myers_round
