// What the Myers diff's ways of splitting a range cost, and the split worked out from row
// sweeps. The search takes about d^2 diagonal extensions, and a snake for a fixed share of
// them, to end in round d; a sweep takes n m / 64 words (row_sweep_words). With the distance
// known, a split from rows costs two sweeps, the forward and the backward one; with it
// unknown, one more that measures it. MyersSearch::find_split (myers.cc) chooses. The two
// sweeps that look for reaches step only the rows within reach of their rounds (row_reaches.h),
// often half the grid or less; they are priced here as whole sweeps, an upper bound, which
// leaves the choice where these prices were measured.
#include "diff/myers_split.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "support/fatal.h"

namespace quillbar::diff {

namespace {

using support::check_invariant;

// What the row sweeps cost, in quarters of a diagonal extension of the search (1.5 ns here),
// measured here on random ranges of 100 to 20,000 lines a side over 4 and 1,000 distinct lines:
// - every word of every row: the LCS row step, 1.2 extensions (1.7 ns);
// - a sweep that looks for reaches: 1.75 extensions more (2.7 ns) on each word of a row whose
//   stripe holds points at the rounds' distances, which is every word of a range within one
//   or two stripes and about a stripe and a half of each row of wider ranges;
// - every row of every stripe: 1 extension to find that its line matches nothing there, 5
//   more (8 ns in all) to step it when it does, and 31 more (53 ns) where its reaches are
//   looked for, which is every row of one or two stripes.
// Rows whose line matches nothing in a stripe, with no carry coming in, are not stepped: on
// ranges of mostly distinct lines, most of them.
constexpr std::uint64_t kQuartersPerWord = 5;
constexpr std::uint64_t kQuartersPerReachWord = 7;
constexpr std::uint64_t kQuartersPerRow = 4;
constexpr std::uint64_t kQuartersPerSteppedRow = 20;
constexpr std::uint64_t kQuartersPerReachRow = 124;
// The stripes of a row whose reaches are looked for.
constexpr std::uint64_t kReachStripesPerRow = 2;
// The words of a row of a wide range whose stripes hold points at the rounds' distances.
constexpr std::uint64_t kReachWordsPerRow = 96;

// A snake of the search against diagonal extensions: measured at 19 to 27 ns on ranges over 4
// to 1,000 distinct lines of 12,000 to 200,000 lines a side (where on few distinct lines a
// quarter or more of the extensions start one), against 0.73 ns an extension.
constexpr std::uint64_t kExtensionsPerSnake = 28;

// A search's pace is trusted from this round on, and once it has gone a sixteenth of the way.
// Measured at 200,000 lines a side, where the first search used to give up: 4% below the
// meeting round on 2 distinct lines, 11% below on 4, half of it on 1,000 (where snakes get
// longer further in); with 25% of 2,900 to 6,000 lines replaced, within 5% of it by round 256.
// What it cannot see is a long common stretch ahead: with the first and last 10,000 of 200,000
// lines over 4 distinct lines replaced, the pace of the changed ends says the search will not
// pay, it gives up, and the length pass it did not need doubles the call (0.38 s to 0.71 s;
// with 5,000 or 20,000 lines replaced at each end it costs nothing).
constexpr std::int64_t kFewestPacedRounds = 256;
constexpr std::int64_t kPacedShare = 16;

// The sweeps that look for reaches in a split from rows: the forward and the backward one.
constexpr std::uint64_t kReachSweepsPerSplit = 2;

}  // namespace

SplitPoint split_at(const Ranges& ranges, std::int64_t x, std::int64_t y) {
  const auto n = static_cast<std::int64_t>(ranges.old_count());
  const auto m = static_cast<std::int64_t>(ranges.new_count());
  check_invariant(x >= 0 && x <= n && y >= 0 && y <= m, "myers: split point outside the ranges");
  check_invariant(x + y > 0 && x + y < n + m, "myers: split point at a corner of the ranges");
  return {ranges.old_lo + static_cast<std::uint64_t>(x),
          ranges.new_lo + static_cast<std::uint64_t>(y)};
}

std::uint64_t search_cost(std::int64_t d, std::int64_t snakes) {
  return 2 * static_cast<std::uint64_t>(d + 1) +
         kExtensionsPerSnake * static_cast<std::uint64_t>(snakes);
}

bool search_would_exceed(std::uint64_t spent, std::int64_t rounds, std::int64_t meeting_round,
                         std::uint64_t work) {
  if (spent > work) return true;
  // Too early a prediction would go by the first rounds' snakes alone.
  if (meeting_round <= 0 || 4 * rounds < meeting_round) return false;
  return search_at_pace_would_exceed(spent, rounds, meeting_round, work);
}

std::int64_t meeting_round_at_pace(std::int64_t rounds, std::int64_t x_covered,
                                   std::int64_t y_covered, std::int64_t n, std::int64_t m) {
  const auto covered = [](std::int64_t lines) {
    return static_cast<double>(std::max<std::int64_t>(lines, 1));
  };
  const double scale = std::max(static_cast<double>(n) / covered(x_covered),
                                static_cast<double>(m) / covered(y_covered));
  return static_cast<std::int64_t>(static_cast<double>(rounds) * scale);
}

bool pace_trusted(std::int64_t rounds, std::int64_t meeting_at_pace) {
  return rounds >= kFewestPacedRounds && meeting_at_pace <= kPacedShare * rounds;
}

bool search_at_pace_would_exceed(std::uint64_t spent, std::int64_t rounds,
                                 std::int64_t meeting_at_pace, std::uint64_t work) {
  const double scale = static_cast<double>(meeting_at_pace) / static_cast<double>(rounds);
  return static_cast<double>(spent) * scale * scale > static_cast<double>(work);
}

double RowSplitter::match_density() {
  if (match_density_ < 0) {
    std::vector<std::uint32_t> old_counts(id_limit(), 0);
    for (const LineId id : old_ids_) ++old_counts[id];
    double matches = 0;
    for (const LineId id : new_ids_) matches += old_counts[id];
    match_density_ =
        matches / (static_cast<double>(old_ids_.size()) * static_cast<double>(new_ids_.size()));
  }
  return match_density_;
}

SweepCosts RowSplitter::sweep_costs(const Ranges& ranges) {
  const std::uint64_t n = ranges.old_count();
  const std::uint64_t m = ranges.new_count();
  const std::uint64_t rows = row_sweep_rows(n, m);
  // The share of a stripe's rows that are stepped: those whose line matches one of the
  // stripe's, and about as many again that a carry reaches.
  const double stepped =
      std::min(1.0, 2 * match_density() *
                        static_cast<double>(std::min<std::uint64_t>(n, kSweepStripeLines)));
  const auto stepped_words =
      static_cast<std::uint64_t>(stepped * static_cast<double>(row_sweep_words(n, m)));
  const auto stepped_rows = static_cast<std::uint64_t>(stepped * static_cast<double>(rows));
  const std::uint64_t reach_words = m * std::min<std::uint64_t>((n + 63) / 64, kReachWordsPerRow);
  const std::uint64_t reach_rows =
      m *
      std::min<std::uint64_t>((n + kSweepStripeLines - 1) / kSweepStripeLines, kReachStripesPerRow);
  const std::uint64_t length_pass = (stepped_words * kQuartersPerWord + rows * kQuartersPerRow +
                                     stepped_rows * kQuartersPerSteppedRow) /
                                    4;
  const std::uint64_t reach_sweep =
      length_pass + (reach_words * kQuartersPerReachWord + reach_rows * kQuartersPerReachRow) / 4;
  return {length_pass, kReachSweepsPerSplit * reach_sweep,
          length_pass + kReachSweepsPerSplit * reach_sweep};
}

bool RowSplitter::distance_bound_exceeds(const Ranges& ranges, std::uint64_t work) {
  if (search_work(all_rounds(ranges)) <= work) return false;
  const auto bound = static_cast<std::int64_t>(one_sided_lines(ranges));
  return search_work(meeting_round(bound)) > work;
}

std::optional<std::int64_t> RowSplitter::measure_distance(const Ranges& ranges) {
  const std::optional<std::uint64_t> common =
      lcs_length_from_rows(old_range(ranges), new_range(ranges), id_limit(), rows_);
  if (!common) return std::nullopt;
  return static_cast<std::int64_t>(ranges.old_count() + ranges.new_count() - 2 * *common);
}

LineId RowSplitter::id_limit() {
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
std::uint64_t RowSplitter::one_sided_lines(const Ranges& ranges) {
  // Bit 0: occurs among the old lines, bit 1: among the new lines.
  std::vector<std::uint8_t> sides(id_limit(), 0);
  for (const LineId id : old_range(ranges)) sides[id] |= 1;
  for (const LineId id : new_range(ranges)) sides[id] |= 2;
  std::uint64_t count = 0;
  for (const LineId id : old_range(ranges)) count += sides[id] == 1 ? 1 : 0;
  for (const LineId id : new_range(ranges)) count += sides[id] == 2 ? 1 : 0;
  return count;
}

std::optional<Split> RowSplitter::no_row_split() {
  check_invariant(!support::kStrictChecks, "myers: row sweeps found no split (row_reaches.h)");
  return std::nullopt;
}

bool RowSplitter::sweep_both(const Ranges& ranges, std::span<RoundReaches> forward,
                             std::span<RoundReaches> backward) {
  const std::span<const LineId> old_ids = old_range(ranges);
  const std::span<const LineId> new_ids = new_range(ranges);
  old_reversed_.assign(old_ids.rbegin(), old_ids.rend());
  new_reversed_.assign(new_ids.rbegin(), new_ids.rend());
  const LineId limit = id_limit();
  return reaches_from_rows(old_ids, new_ids, limit, forward, rows_) &&
         reaches_from_rows(old_reversed_, new_reversed_, limit, backward, rows_);
}

// The rounds in which the search's fronts first overlap, and its own overlap check over them
// (row_reaches.h, points 4 and 5). Nothing when no diagonal overlaps, which would mean that
// the reaches are not the search's.
std::optional<Split> RowSplitter::split_from_rows(const Ranges& ranges, std::int64_t distance) {
  const auto n = static_cast<std::int64_t>(ranges.old_count());
  const auto m = static_cast<std::int64_t>(ranges.new_count());
  if (distance == kUnknownDistance) {
    const std::optional<std::int64_t> measured = measure_distance(ranges);
    if (!measured) return no_row_split();
    distance = *measured;
  }
  // The ranges differ at both ends, and a distance has the parity of n + m.
  const bool delta_odd = (n - m) % 2 != 0;
  if (distance <= 0 || distance % 2 != (delta_odd ? 1 : 0)) return no_row_split();
  const std::int64_t d = meeting_round(distance);
  const std::optional<Split> split =
      delta_odd ? forward_split(ranges, d) : backward_split(ranges, d);
  if (!split) return no_row_split();
  ++counts_.row_splits;
  return split;
}

// Odd delta: forward round d against backward round d - 1; the split is the start of the
// overlapping snake, from forward round d - 1.
std::optional<Split> RowSplitter::forward_split(const Ranges& ranges, std::int64_t d) {
  const auto n = static_cast<std::int64_t>(ranges.old_count());
  const std::int64_t delta = n - static_cast<std::int64_t>(ranges.new_count());
  RoundReaches forward[] = {RoundReaches(d), RoundReaches(d - 1)};
  RoundReaches backward[] = {RoundReaches(d - 1)};
  if (!sweep_both(ranges, forward, backward)) return std::nullopt;
  const RoundReaches& before = forward[1];
  const auto previous = [&](std::int64_t k) { return before.at(k); };
  for (std::int64_t k = d; k >= -d; k -= 2) {
    if (k < delta - (d - 1) || k > delta + (d - 1)) continue;
    if (forward[0].at(k) + backward[0].at(delta - k) < n) continue;
    const std::int64_t start = diagonal_start(k, d, previous);
    ++counts_.forward_splits;
    return Split{split_at(ranges, start, start - k), d, d - 1};
  }
  return std::nullopt;
}

// Even delta: backward round d against forward round d; the split is the backward reach.
std::optional<Split> RowSplitter::backward_split(const Ranges& ranges, std::int64_t d) {
  const auto n = static_cast<std::int64_t>(ranges.old_count());
  const auto m = static_cast<std::int64_t>(ranges.new_count());
  const std::int64_t delta = n - m;
  RoundReaches forward[] = {RoundReaches(d)};
  RoundReaches backward[] = {RoundReaches(d)};
  if (!sweep_both(ranges, forward, backward)) return std::nullopt;
  for (std::int64_t k = d; k >= -d; k -= 2) {
    if (k < delta - d || k > delta + d) continue;
    const std::int64_t x = backward[0].at(k);
    if (x + forward[0].at(delta - k) < n) continue;
    ++counts_.backward_splits;
    return Split{split_at(ranges, n - x, m - (x - k)), d, d};
  }
  return std::nullopt;
}

}  // namespace quillbar::diff
