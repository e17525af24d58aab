// The furthest reaches of a Myers search round, read off bit-parallel LCS rows instead of being
// searched for, and the argument that they are the search's own. The search is in myers.cc
// and myers_round.h; the sweeps that stand in for it are chosen in myers_split.cc.
//
// 1. The search (Myers 1986, "An O(ND) difference algorithm and its variations"). A forward
//    round t >= 1 starts diagonal k = x - y where diagonal_start below says, from the reaches
//    of round t - 1, and slides along matching lines; the backward search is the forward one
//    over both ranges reversed. Myers' lemma 2: the result, the reach of round t on diagonal
//    k, is the furthest x of a point on diagonal k at edit distance at most t from the start.
//    The search does not clamp its reaches, so read the grid as going on past both far ends
//    with lines that match nothing.
// 2. Distances along a diagonal (Ukkonen 1985, "Algorithms for approximate string matching"):
//    the distance D(x, y) = x + y - 2 L(x, y), L the length of a longest common subsequence of
//    old[0, x) and new[0, y), never falls from (x, y) to (x + 1, y + 1) and rises by 0 or 2.
//    Every point of diagonal k has the parity of k, so does every round t that writes it, and
//    the diagonal's first point is at distance |k| <= t. So the reach of round t is the one
//    point of the diagonal at distance exactly t whose successor is at t + 2, that is
//    L(x + 1, y + 1) = L(x, y), or, when no point inside the grid has one, lies on or past the
//    far edges, where the last row and column give the distances.
// 3. The rows (the bit-parallel LCS of Allison and Dix 1986, in Hyyro's 2004 form). Row y of
//    the LCS table is one bit per old line, a clear bit where L grows by one from the column
//    before, and one addition per word turns it into row y + 1; so a sweep knows L(x, y), and
//    thus the distance, of every point, in time n m / 64 rather than the search's (n + m) D.
//    reaches_from_rows reads each round's reaches off two consecutive rows by point 2.
// 4. Where the fronts meet (Myers 1986, lemma 3). For ranges at distance D and delta = n - m,
//    a forward path of ceil(D / 2) edits and a backward path of floor(D / 2) overlap on a
//    diagonal, and no shorter pair does: the search, which checks for an overlap in every
//    round, first finds one in forward round (D + 1) / 2 against backward round (D - 1) / 2
//    when delta is odd, and in backward round D / 2 against forward round D / 2 when it is
//    even. An LCS length pass gives D, so two sweeps give exactly those rounds' reaches.
// 5. Which overlap. The meeting round may overlap on several diagonals; the search takes the
//    first it checks, going from k = d down to k = -d within the window |k - delta| <= d - 1
//    (odd) or d (even). MyersSplitter::split_from_rows (myers_split.cc) checks the same
//    diagonals in the same order, and the split it returns is where the search would cut:
//    forward, the start of the overlapping snake (diagonal_start from round d - 1, which the
//    same sweep fills); backward, the reach itself. extend_round (myers_round.h) sets that
//    order; each side names the other.
// 6. The meeting is decided at a snake's start. The other direction's reach on a diagonal
//    ends a maximal snake: the lines just before it (read from this side) differ, or lie
//    beyond an end of the ranges. So a snake of this direction that starts before that point
//    stops before it too, and a diagonal meets the other front after its snake if and only if
//    its start does. A round whose starts all fall short of the other front, as the bounds of
//    both fronts can show, needs no overlap test at all (run_round in myers_round.h).
// 7. Every search ends with a split. By point 4 the fronts overlap in a round <= (n + m + 1)
//    / 2, the last one the search runs, so the "remove all, add all" fallback of
//    MyersSearch::diff_ranges (myers.cc) is never taken; strict builds fail if it is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "diff/line.h"
#include "support/fatal.h"

namespace quillbar::diff {

// The reaches of one round t >= 0 of a forward search: the x of diagonal k for
// k = -t, -t + 2, ..., t.
class RoundReaches {
 public:
  explicit RoundReaches(std::int64_t round)
      : round_(round), reaches_(static_cast<std::size_t>(round) + 1, kUnset) {}

  std::int64_t round() const { return round_; }
  // The reach of diagonal k, where -round <= k <= round and k has the round's parity.
  std::int64_t at(std::int64_t k) const {
    if constexpr (support::kStrictChecks) {
      support::check_invariant(k >= -round_ && k <= round_ && (k + round_) % 2 == 0,
                               "row reaches: diagonal outside its round");
    }
    return reaches_[index(k)];
  }

 private:
  friend class RowSweep;
  static constexpr std::int64_t kUnset = -1;

  std::size_t index(std::int64_t k) const { return static_cast<std::size_t>((k + round_) / 2); }

  std::int64_t round_;
  std::vector<std::int64_t> reaches_;
};

// Where diagonal k starts in round t >= 1 of a forward search, from the reaches of round t - 1
// on its neighbours: from diagonal k - 1 one step right, from k + 1 one step down, whichever
// gets further. `previous(j)` is round t - 1's reach of diagonal j; the end diagonals k = t and
// k = -t have only one neighbour in that round. Loops over the inner diagonals, which have
// both, call inner_diagonal_start with the two reaches.
inline std::int64_t inner_diagonal_start(std::int64_t right_of, std::int64_t down_of) {
  return std::max(right_of + 1, down_of);
}
template <typename Previous>
std::int64_t diagonal_start(std::int64_t k, std::int64_t t, const Previous& previous) {
  if (k == t) return previous(k - 1) + 1;
  if (k == -t) return previous(k + 1);
  return inner_diagonal_start(previous(k - 1), previous(k + 1));
}

// Working memory of row sweeps, kept from one sweep to the next so that a sweep allocates
// only where it needs more than any sweep before it.
struct RowScratch {
  // Per id: whether it occurs among the new lines, and the index of its match mask in the
  // current stripe (0, the empty mask, for none). Both are all zero between sweeps.
  std::vector<std::uint8_t> in_new;
  std::vector<std::uint32_t> mask_row;
  std::vector<LineId> masked_ids;
  std::vector<std::uint64_t> masks;
  // Per row: the carry into the current stripe, and the row's clear bits before the stripe.
  std::vector<std::uint8_t> carries;
  std::vector<std::int64_t> row_counts;
  // The last row's bits, and its clear bits before each of its words.
  std::vector<std::uint64_t> last_row;
  std::vector<std::int64_t> last_row_counts;
};

// The length of a longest common subsequence of `old_ids` and `new_ids`, from one sweep over
// every row. Ids must be below `id_limit`. Nothing when the rows contradict themselves, which
// never happens.
std::optional<std::uint64_t> lcs_length_from_rows(std::span<const LineId> old_ids,
                                                  std::span<const LineId> new_ids, LineId id_limit,
                                                  RowScratch& scratch);

// Fills each of `rounds` (one or two) with the reaches of a forward Myers search of `old_ids`
// against `new_ids`. Ids must be below `id_limit`. False when the rows contradict what the
// reaches rest on (a diagonal with two points where the distance rises past the round, or a
// far edge beyond it): the tests hold that this never happens, and the caller then falls back
// to the search rather than trust the reaches.
//
// Such a sweep steps only the part of each stripe's rows that may hold a point within the
// highest round's distance T, the region R; elsewhere it keeps a lower bound of L. This gives
// every point of R its exact L:
// - a path to a point at distance t goes through points at distance at most t only, since
//   the distance never falls along a path; so L on R depends only on matches at points of R;
// - dropping matches, or taking any lower bound of L that still steps by 0 or 1 as the
//   boundary of a stripe, only lowers L, and a lowered L puts a point only further away;
// so points outside R stay beyond T, and no reach or far-edge test can tell the difference.
bool reaches_from_rows(std::span<const LineId> old_ids, std::span<const LineId> new_ids,
                       LineId id_limit, std::span<RoundReaches> rounds, RowScratch& scratch);

// The word operations one sweep of reaches_from_rows costs, for choosing between it and a
// search.
inline std::uint64_t row_sweep_words(std::uint64_t old_count, std::uint64_t new_count) {
  return new_count * ((old_count + 63) / 64);
}

// The old lines of one stripe of a sweep: a sweep goes over the grid a stripe at a time, each
// stripe over all rows, so that a row's words stay in the first-level cache.
inline constexpr std::uint64_t kSweepStripeLines = 4096;

// The rows one sweep of reaches_from_rows goes through, each row once per stripe: besides its
// words, a row costs its match mask, its carry and its reach test.
inline std::uint64_t row_sweep_rows(std::uint64_t old_count, std::uint64_t new_count) {
  return new_count * ((old_count + kSweepStripeLines - 1) / kSweepStripeLines);
}

}  // namespace quillbar::diff
