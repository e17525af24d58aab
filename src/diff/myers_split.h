// How the Myers diff (myers.cc) finds the split point of a range: the ranges and splits it
// passes around, the choice between its middle-snake search and row sweeps by what each would
// cost, and the split worked out from the sweeps (row_reaches.h argues why it is the search's).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "diff/line.h"
#include "diff/myers.h"
#include "diff/row_reaches.h"

namespace quillbar::diff {

// Half-open ranges old[old_lo, old_hi) and new[new_lo, new_hi) still to be compared.
struct Ranges {
  std::uint64_t old_lo;
  std::uint64_t old_hi;
  std::uint64_t new_lo;
  std::uint64_t new_hi;

  std::uint64_t old_count() const { return old_hi - old_lo; }
  std::uint64_t new_count() const { return new_hi - new_lo; }
};

// A point in both sequences where the ranges are cut into two independent halves.
struct SplitPoint {
  std::uint64_t old_index;
  std::uint64_t new_index;
};

// The edit distance of ranges that no search has measured yet.
inline constexpr std::int64_t kUnknownDistance = -1;

// A split point with the edit distances of the two halves it leaves, which add up to the
// distance of the ranges: the point lies on a minimal path.
struct Split {
  SplitPoint point;
  std::int64_t first_distance;
  std::int64_t second_distance;
};

// Converts a split point at (x, y) relative to `ranges` into sequence indices. Both halves must
// be strictly smaller than the ranges, or the work would never end.
SplitPoint split_at(const Ranges& ranges, std::int64_t x, std::int64_t y);

// The last round of a search over `ranges`, by which its fronts have met (row_reaches.h,
// point 7).
inline std::int64_t all_rounds(const Ranges& ranges) {
  return static_cast<std::int64_t>((ranges.old_count() + ranges.new_count() + 1) / 2);
}

// What a search may spend before it gives up, in diagonal extensions (see search_cost), and
// the distance of its ranges when known, from which it predicts what it will spend in all. At
// an unknown distance, a search whose pace shows that it will end within `paced_work` in all
// (search_at_pace_would_exceed) may spend up to three quarters of that instead; 0 leaves it at
// `work`.
struct SearchBudget {
  std::uint64_t work;
  std::int64_t distance = kUnknownDistance;
  std::uint64_t paced_work = 0;

  std::uint64_t paced_limit() const { return paced_work != 0 ? paced_work : work; }
  static SearchBudget unlimited() { return {UINT64_MAX}; }
};

// What the search spent on a round pair d of `snakes` snakes, counted in diagonal extensions:
// each direction extends d + 1 diagonals, and a snake, with its call, its slide and the branch
// it ends on, costs about as much as kExtensionsPerSnake of them.
std::uint64_t search_cost(std::int64_t d, std::int64_t snakes);

// Whether a search that has spent `spent` by round `rounds` of the `meeting_round` it needs
// (0 when unknown) would spend more than `work` in all: work grows with the square of the
// rounds.
bool search_would_exceed(std::uint64_t spent, std::int64_t rounds, std::int64_t meeting_round,
                         std::uint64_t work);

// The round in which a search of unknown distance would meet at the pace it has gone so far:
// by round `rounds` its two fronts together reach `x_covered` old and `y_covered` new lines
// into the ranges, and they cannot overlap before they cover all n and all m. Each front gains
// at least a line of each a round, so the pace never falls below two lines a round.
std::int64_t meeting_round_at_pace(std::int64_t rounds, std::int64_t x_covered,
                                   std::int64_t y_covered, std::int64_t n, std::int64_t m);

// Whether the pace of a search of unknown distance by round `rounds`, at which it meets in
// round `meeting_at_pace`, can be trusted. A pace tells little early on, nor while most of the
// way is still ahead: ranges that differ only near both ends go slowly there, then their
// fronts slide through the common middle.
bool pace_trusted(std::int64_t rounds, std::int64_t meeting_at_pace);

// Whether a search that has spent `spent` by round `rounds`, and meets in round
// `meeting_at_pace` at its pace so far, would spend more than `work` in all: work grows with
// the square of the rounds. search_would_exceed makes the same projection from a known
// meeting round.
bool search_at_pace_would_exceed(std::uint64_t spent, std::int64_t rounds,
                                 std::int64_t meeting_at_pace, std::uint64_t work);

// The search's diagonal extensions without snakes, near enough: round r extends r + 1
// diagonals in each direction, about d (d + 2) in all by round d.
inline std::uint64_t search_work(std::int64_t rounds) {
  const auto d = static_cast<std::uint64_t>(rounds);
  return d * (d + 2);
}

// What the searches of one myers_diff call spent against their snake-free work: it predicts
// what the next one will spend, since on few distinct lines a quarter or more of the
// extensions start a snake, which costs many extensions.
class SearchRate {
 public:
  void add(std::uint64_t spent, std::int64_t rounds) {
    // The first rounds, near the corners, say little about the snakes.
    if (rounds < kFewestRounds) return;
    spent_ += static_cast<double>(spent);
    work_ += static_cast<double>(search_work(rounds));
  }
  // What a search that ends in round `rounds` will spend, by the searches so far.
  double predict(std::int64_t rounds) const {
    const auto work = static_cast<double>(search_work(rounds));
    return work_ > 0 ? work * spent_ / work_ : work;
  }

 private:
  static constexpr std::int64_t kFewestRounds = 16;
  double spent_ = 0;
  double work_ = 0;
};

// What the row sweeps over some ranges cost, in diagonal extensions of the search.
struct SweepCosts {
  // An LCS length pass, which measures the distance.
  std::uint64_t length_pass;
  // A split from rows at a known distance: the forward and the backward sweep, which look for
  // the reaches of rounds.
  std::uint64_t split_at_known_distance;
  // A split from rows at an unknown distance: the length pass before them.
  std::uint64_t split_at_unknown_distance;
};

// The round in which a search of ranges at edit distance `distance` > 0 finds its split
// (row_reaches.h, point 4).
inline std::int64_t meeting_round(std::int64_t distance) {
  return (distance + 1) / 2;
}

// The row sweeps of one myers_diff call, with the memory they keep from one range to the next.
class RowSplitter {
 public:
  RowSplitter(std::span<const LineId> old_ids, std::span<const LineId> new_ids,
              MyersSearchCounts& counts)
      : old_ids_(old_ids), new_ids_(new_ids), counts_(counts) {}

  SweepCosts sweep_costs(const Ranges& ranges);
  // Whether the lines of `ranges` that only one side holds bound the distance so high that
  // the search would cost more than `work` even without snakes.
  bool distance_bound_exceeds(const Ranges& ranges, std::uint64_t work);
  // The edit distance of `ranges` from an LCS length pass; nothing where the rows contradict
  // themselves, which row_reaches.h rules out.
  std::optional<std::int64_t> measure_distance(const Ranges& ranges);
  // The split the search would find, from row sweeps; nothing only where the reaches are not
  // the search's, which the argument in row_reaches.h rules out.
  std::optional<Split> split_from_rows(const Ranges& ranges, std::int64_t distance);

 private:
  std::optional<Split> forward_split(const Ranges& ranges, std::int64_t d);
  std::optional<Split> backward_split(const Ranges& ranges, std::int64_t d);
  std::optional<Split> no_row_split();
  std::uint64_t one_sided_lines(const Ranges& ranges);
  LineId id_limit();
  // The share of all (old, new) line pairs of the call that match, once a price needed it.
  double match_density();
  std::span<const LineId> old_range(const Ranges& ranges) const {
    return old_ids_.subspan(ranges.old_lo, ranges.old_count());
  }
  std::span<const LineId> new_range(const Ranges& ranges) const {
    return new_ids_.subspan(ranges.new_lo, ranges.new_count());
  }
  // Fills the forward rounds from the ranges and the backward ones from the ranges reversed,
  // which the backward sweep reads as a forward one; false when the rows contradict them.
  bool sweep_both(const Ranges& ranges, std::span<RoundReaches> forward,
                  std::span<RoundReaches> backward);

  std::span<const LineId> old_ids_;
  std::span<const LineId> new_ids_;
  MyersSearchCounts& counts_;
  // One more than the largest id, once a sweep needed it, and the sweeps' memory.
  LineId id_limit_ = 0;
  double match_density_ = -1;
  RowScratch rows_;
  std::vector<LineId> old_reversed_;
  std::vector<LineId> new_reversed_;
};

}  // namespace quillbar::diff
