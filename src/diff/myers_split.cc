// The choice of how the Myers diff splits a range, and the split worked out from row sweeps.
// The search takes about d^2 diagonal extensions to end in round d; a sweep takes n m / 64 words
// (row_sweep_words). With the distance known, a split from rows costs two sweeps, the forward
// and the backward one; with it unknown, one more that measures it.
#include "diff/myers_split.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "diff/table_support.h"
#include "support/fatal.h"

namespace quillbar::diff {

namespace {

using support::check_invariant;

// Diagonal extensions of a search counted against one word of a row sweep. Measured here, an
// extension took about 1.3 ns (two releases of a 175,000- and a 200,000-line bundle with 1% of
// their lines in common took 84 s for some 6.6e10 of them) and a sweep word 1.2 ns where every
// line changes the row, far less where most leave it as it is. At 2, sweeps are chosen only
// where they take at most about half the search's time even when every row changes.
constexpr std::uint64_t kExtensionsPerSweepWord = 2;

// The sweeps of a split from rows: the forward and the backward one, and with the distance
// unknown an LCS length pass before them.
constexpr std::uint64_t kSweepsAtKnownDistance = 2;
constexpr std::uint64_t kSweepsAtUnknownDistance = 3;

// The diagonal extensions of a search that ends in round d, near enough: round r extends
// r + 1 diagonals in each direction, about d (d + 2) in all by round d.
std::uint64_t search_work(std::int64_t rounds) {
  const auto d = static_cast<std::uint64_t>(rounds);
  return d * (d + 2);
}

}  // namespace

SplitPoint split_at(const Ranges& ranges, std::int64_t x, std::int64_t y) {
  const auto n = static_cast<std::int64_t>(ranges.old_count());
  const auto m = static_cast<std::int64_t>(ranges.new_count());
  check_invariant(x >= 0 && x <= n && y >= 0 && y <= m, "myers: split point outside the ranges");
  check_invariant(x + y > 0 && x + y < n + m, "myers: split point at a corner of the ranges");
  return {ranges.old_lo + static_cast<std::uint64_t>(x),
          ranges.new_lo + static_cast<std::uint64_t>(y)};
}

// With the distance unknown, the lines of one side only bound it from below; a search that
// still runs past the point where the sweeps would have been cheaper gives up for them.
std::int64_t RowSplitter::search_rounds(MyersSplitMethod method, const Ranges& ranges,
                                        std::int64_t distance) {
  const std::int64_t every_round = all_rounds(ranges);
  if (method == MyersSplitMethod::Search) return every_round;
  if (method == MyersSplitMethod::Rows) return 0;
  const std::uint64_t sweep_work =
      row_sweep_words(ranges.old_count(), ranges.new_count()) * kExtensionsPerSweepWord;
  if (distance != kUnknownDistance) {
    const bool rows_cheaper = search_work((distance + 1) / 2) > kSweepsAtKnownDistance * sweep_work;
    return rows_cheaper ? 0 : every_round;
  }
  const std::uint64_t rows_work = kSweepsAtUnknownDistance * sweep_work;
  if (search_work(every_round) <= rows_work) return every_round;
  const auto bound = static_cast<std::int64_t>(one_sided_lines(ranges));
  if (search_work((bound + 1) / 2) > rows_work) return 0;
  return static_cast<std::int64_t>(square_root_floor(rows_work));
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
    const std::optional<std::uint64_t> common =
        reaches_from_rows(old_range(ranges), new_range(ranges), id_limit(), {}, rows_);
    if (!common) return no_row_split();
    distance = n + m - 2 * static_cast<std::int64_t>(*common);
  }
  // The ranges differ at both ends, and a distance has the parity of n + m.
  const bool delta_odd = (n - m) % 2 != 0;
  if (distance <= 0 || distance % 2 != (delta_odd ? 1 : 0)) return no_row_split();
  const std::int64_t d = (distance + 1) / 2;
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
