// Reaches of Myers rounds from bit-parallel LCS rows. Row y of the LCS table over old[0, x) and
// new[0, y) is kept as one bit per old line: a clear bit at x says that L(x + 1, y) =
// L(x, y) + 1, a set bit that L stays. A new line turns row y into row y + 1 with one addition
// per word (V' = (V + (V & M)) | (V & ~M), M marking the old lines equal to it), the carry
// running from word to word. The grid is swept in stripes of old lines, each stripe over all
// rows, so that a row's words stay in the first-level cache; the carry out of a stripe's last
// word and each row's count of clear bits so far are kept per row for the next stripe.
//
// The distance of point (x, y) is x + y - 2 L(x, y). Along a row it steps by +1 at a set bit
// and -1 at a clear one; along a diagonal it stays or rises by 2. The reach of round t on
// diagonal k is therefore either an inner point (x < n, y < m) at distance t whose diagonal
// successor is at t + 2, that is L(x + 1, y + 1) = L(x, y), or lies on or past the grid's far
// edges, where the last row and the last column give the distances.
#include "diff/row_reaches.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "diff/lcs_bits.h"
#include "support/fatal.h"

namespace quillbar::diff {
namespace {

using support::check_invariant;

// Old lines per stripe: 64 words of row bits, besides the match masks of the stripe's ids.
constexpr std::size_t kStripeLines = kSweepStripeLines;
constexpr std::size_t kStripeWords = kStripeLines / 64;

// Where, within one byte of a row, the distance stands at a given offset from its value before
// the byte. The table is indexed by bytes of the row's complement, `increments`, in which a
// set bit (an LCS increment) takes 1 from the distance and a clear bit adds 1:
// hits[byte][offset + 7] has bit i set when the distance before bit i of the byte is `offset`
// away from its value before the byte.
struct LevelTable {
  std::array<std::array<std::uint8_t, 15>, 256> hits{};
};

constexpr LevelTable make_level_table() {
  LevelTable table;
  for (unsigned byte = 0; byte < 256; ++byte) {
    int offset = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      table.hits[byte][static_cast<std::size_t>(offset + 7)] |=
          static_cast<std::uint8_t>(1u << bit);
      offset += ((byte >> bit) & 1u) != 0 ? -1 : 1;
    }
  }
  return table;
}

constexpr LevelTable kLevels = make_level_table();

// The bits below `count` of a word, count in [0, 64].
std::uint64_t low_bits(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// Set bits of a word, signed for the distance arithmetic (see lcs_bits.h).
std::int64_t popcount(std::uint64_t word) {
  return static_cast<std::int64_t>(count_set_bits_of(word));
}

// The distance of point (x, y), where `common` = L(x, y).
std::int64_t distance_at(std::int64_t x, std::int64_t y, std::int64_t common) {
  return x + y - 2 * common;
}

// Twice the bounds of the distances on a walk of `steps` steps of +-1 from `from` to `to`:
// every one lies within [(from + to - steps) / 2, (from + to + steps) / 2].
struct WalkBounds {
  std::int64_t low2;
  std::int64_t high2;

  bool holds(std::int64_t t) const { return 2 * t >= low2 && 2 * t <= high2; }
  bool above(std::int64_t t) const { return low2 > 2 * t; }
};
WalkBounds walk_bounds(std::int64_t from, std::int64_t to, std::int64_t steps) {
  return {from + to - steps, from + to + steps};
}

// A walk along `columns` columns of row y from column x0: its first column, L there, the
// distance there and the bounds of the distances before its bits, from L at both of its ends,
// `cleared` and `cleared_after`.
struct PartWalk {
  std::int64_t x0;
  std::int64_t cleared;
  std::int64_t level;
  WalkBounds bounds;
};
PartWalk part_walk(std::int64_t x0, std::int64_t y, std::int64_t cleared,
                   std::int64_t cleared_after, std::int64_t columns) {
  const std::int64_t level = distance_at(x0, y, cleared);
  return {x0, cleared, level,
          walk_bounds(level, distance_at(x0 + columns, y, cleared_after), columns)};
}

// Old lines per block of kStepBlockWords words, and blocks per stripe.
constexpr std::int64_t kBlockLines = 64 * kStepBlockWords;
constexpr std::size_t kStripeBlocks = kStripeWords / kStepBlockWords;
static_assert(kStripeWords % kStepBlockWords == 0, "stripes hold whole blocks");

// The blocks of a stripe of `words` words, the last of which may be short.
std::size_t blocks_of(std::size_t words) {
  return (words + kStepBlockWords - 1) / kStepBlockWords;
}

// One row's words within a stripe, with the clear bits within the stripe before each block of
// kStepBlockWords words when reaches are looked for. A carry into bit x is L(x, y + 1) -
// L(x, y), so the next row's count before a block is this row's plus the carry into the block
// less the carry into the stripe: the step keeps the counts without counting bits, and the
// counts before the words of a block take at most three counts of set bits.
struct StripeRow {
  std::array<std::uint64_t, kStripeWords> bits;
  std::array<std::int64_t, kStripeBlocks + 1> clear_before;
};

}  // namespace

// One sweep over the grid of old_ids (columns, bits) and new_ids (rows).
class RowSweep {
 public:
  RowSweep(std::span<const LineId> old_ids, std::span<const LineId> new_ids, LineId id_limit,
           std::span<RoundReaches> rounds, RowScratch& scratch)
      : old_(old_ids),
        new_(new_ids),
        n_(static_cast<std::int64_t>(old_ids.size())),
        m_(static_cast<std::int64_t>(new_ids.size())),
        rounds_(rounds),
        in_new_(scratch.in_new),
        mask_row_(scratch.mask_row),
        masked_ids_(scratch.masked_ids),
        masks_(scratch.masks),
        carries_(scratch.carries),
        row_counts_(scratch.row_counts),
        last_row_(scratch.last_row),
        last_row_counts_(scratch.last_row_counts) {
    check_invariant(rounds.size() <= 2, "row reaches: more than two rounds at once");
    for (const RoundReaches& round : rounds) reach_limit_ = std::max(reach_limit_, round.round());
    if (in_new_.size() < id_limit) {
      in_new_.resize(id_limit, 0);
      mask_row_.resize(id_limit, 0);
    }
    for (const LineId id : new_) {
      check_invariant(id < id_limit, "row reaches: line id out of range");
      in_new_[id] = 1;
    }
    carries_.assign(new_ids.size(), 0);
    row_counts_.assign(new_ids.size() + 1, 0);
    last_row_.assign((old_ids.size() + 63) / 64, ~std::uint64_t{0});
  }
  RowSweep(const RowSweep&) = delete;
  RowSweep& operator=(const RowSweep&) = delete;
  ~RowSweep() {
    for (const LineId id : masked_ids_) mask_row_[id] = 0;
    masked_ids_.clear();
    for (const LineId id : new_) in_new_[id] = 0;
  }

  std::optional<std::uint64_t> run() {
    for (std::size_t first = 0; first < old_.size(); first += kStripeLines) {
      sweep_stripe(first, std::min(old_.size(), first + kStripeLines));
    }
    last_row_counts_.assign(last_row_.size() + 1, 0);
    for (std::size_t w = 0; w < last_row_.size(); ++w)
      last_row_counts_[w + 1] = last_row_counts_[w] + popcount(~last_row_[w]);
    for (RoundReaches& round : rounds_) reach_far_edges(round);
    if (!consistent_) return std::nullopt;
    return static_cast<std::uint64_t>(row_counts_[new_.size()]);
  }

 private:
  void build_masks(std::size_t first, std::size_t end, std::size_t words);
  void sweep_stripe(std::size_t first, std::size_t end);
  // The rows of a stripe that are stepped: none before `first_row`, where the stripe lies more
  // than the highest round beyond the diagonal, and none past a row beyond reach from
  // `last_entry` on, the last row whose point on the stripe's left edge is within reach.
  struct StripeRegion {
    std::size_t first_row = 0;
    std::size_t last_entry = 0;
  };
  StripeRegion stripe_region(std::size_t first) const;
  bool words_beyond_reach(const StripeRow& row, std::size_t words, std::size_t first,
                          std::int64_t y, std::int64_t row_count) const;
  // How often a row's words are tried when its ends do not show it beyond reach.
  static constexpr std::size_t kWordBoundRows = 16;
  void finish_stripe_below(std::size_t words, std::size_t y, StripeRow& row, std::int64_t row_count,
                           std::int64_t row_stripe_count);
  // The rounds whose distance some point of a row within a stripe may have, by the bounds of the
  // distances along it.
  struct Reachable {
    std::array<RoundReaches*, 2> rounds{};
    std::size_t count = 0;
  };
  Reachable reachable_rounds(const WalkBounds& row_bounds);
  void find_reaches(std::size_t first, std::size_t end, std::size_t words, std::int64_t y,
                    const Reachable& reachable, const StripeRow& row, const StripeRow& next_row,
                    std::int64_t row_count, std::int64_t next_count);
  // One word of a row: its first column, the distance before it, L(x0, y + 1) - L(x0, y), and
  // the complements of both rows' words (the LCS increments).
  struct WordOfRow {
    std::int64_t x0;
    std::int64_t level;
    std::int64_t vertical;
    std::uint64_t increments;
    std::uint64_t next_increments;
  };
  static void step_row(const StripeRow& row, const std::uint64_t* matches, StripeRow& next,
                       std::size_t words, std::uint64_t& carry, bool keep_counts);
  static void count_clear_bits(StripeRow& row, std::size_t words);
  void record_word_reaches(RoundReaches& round, const WordOfRow& word, std::int64_t y,
                           std::int64_t end);
  void reach_far_edges(RoundReaches& round);
  std::int64_t far_distance(std::int64_t x, std::int64_t y) const;

  std::span<const LineId> old_;
  std::span<const LineId> new_;
  std::int64_t n_;
  std::int64_t m_;
  std::span<RoundReaches> rounds_;
  // The highest round's distance, beyond which a point's L need not be exact; -1 for a sweep
  // that only measures, which steps every row.
  std::int64_t reach_limit_ = -1;
  // Cleared when the rows contradict what the reaches rest on (see reaches_from_rows).
  bool consistent_ = true;
  // The scratch vectors, described with RowScratch.
  std::vector<std::uint8_t>& in_new_;
  std::vector<std::uint32_t>& mask_row_;
  std::vector<LineId>& masked_ids_;
  std::vector<std::uint64_t>& masks_;
  std::vector<std::uint8_t>& carries_;
  std::vector<std::int64_t>& row_counts_;
  std::vector<std::uint64_t>& last_row_;
  std::vector<std::int64_t>& last_row_counts_;
};

// The match masks of the stripe old[first, end): one row of `words` words for every id that
// occurs both there and among the new lines, after the empty mask at index 0.
void RowSweep::build_masks(std::size_t first, std::size_t end, std::size_t words) {
  for (const LineId id : masked_ids_) mask_row_[id] = 0;
  masked_ids_.clear();
  masks_.assign(words, 0);
  for (std::size_t x = first; x < end; ++x) {
    const LineId id = old_[x];
    check_invariant(id < in_new_.size(), "row reaches: line id out of range");
    if (in_new_[id] == 0) continue;
    if (mask_row_[id] == 0) {
      mask_row_[id] = static_cast<std::uint32_t>(masked_ids_.size() + 1);
      masked_ids_.push_back(id);
      masks_.resize(masks_.size() + words, 0);
    }
    const std::size_t bit = x - first;
    masks_[mask_row_[id] * words + bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

void RowSweep::sweep_stripe(std::size_t first, std::size_t end) {
  const std::size_t words = (end - first + 63) / 64;
  build_masks(first, end, words);
  // Bits past the old lines stay set: their masks are clear, so V & ~M keeps them. Rows before
  // the region are left with every bit set, as if their lines matched nothing here, and pass
  // their carries on unchanged.
  StripeRow rows[2];
  rows[0].bits.fill(~std::uint64_t{0});
  rows[0].clear_before.fill(0);
  StripeRow* row = &rows[0];
  StripeRow* next = &rows[1];
  const StripeRegion region = stripe_region(first);
  std::int64_t row_count = row_counts_[std::min(region.first_row, new_.size())];
  std::int64_t row_stripe_count = 0;
  // Whether row->clear_before holds the row's counts: they are kept only through rows whose
  // stripe may hold reaches, and counted afresh where such a row follows others.
  bool counts_kept = true;
  for (std::size_t y = region.first_row; y < new_.size(); ++y) {
    // The distances along the row within the stripe, from L at both of its ends.
    const auto row_y = static_cast<std::int64_t>(y);
    const WalkBounds row_bounds = walk_bounds(
        distance_at(static_cast<std::int64_t>(first), row_y, row_count),
        distance_at(static_cast<std::int64_t>(end), row_y, row_count + row_stripe_count),
        static_cast<std::int64_t>(end - first));
    if (y >= region.last_entry) {
      // No point of the stripe at row y or below is within reach once row y is beyond it, no
      // point of the left edge below y being within reach (stripe_region): every path from the
      // start to such a point would cross row y within the stripe. The bounds from the row's
      // ends are loose by up to half the stripe; those of its words, which take a count of its
      // bits, are tried every few rows.
      bool beyond = row_bounds.above(reach_limit_);
      if (!beyond && (y - region.last_entry) % kWordBoundRows == 0)
        beyond = words_beyond_reach(*row, words, first, row_y, row_count);
      if (beyond) {
        finish_stripe_below(words, y, *row, row_count, row_stripe_count);
        break;
      }
    }
    const std::uint32_t mask_index = mask_row_[new_[y]];
    const std::uint64_t carry_in = carries_[y];
    std::uint64_t carry = carry_in;
    const Reachable reachable = reachable_rounds(row_bounds);
    if (reachable.count != 0 && !counts_kept) count_clear_bits(*row, words);
    // A line that matches nothing in the stripe, with no carry coming in, leaves the row as it
    // is: most rows, where the ranges have little in common.
    const bool unchanged = mask_index == 0 && carry_in == 0;
    if (!unchanged) {
      step_row(*row, masks_.data() + std::size_t{mask_index} * words, *next, words, carry,
               reachable.count != 0);
      carries_[y] = static_cast<std::uint8_t>(carry);
    }
    // A carry into bit x is L(x, y + 1) - L(x, y): the clear bits within the stripe change by
    // the carry out of it less the carry into it. (In the last word, the set bits past the old
    // lines pass whatever carry enters them on out of the word.)
    const std::int64_t cleared =
        row_stripe_count + static_cast<std::int64_t>(carry) - static_cast<std::int64_t>(carry_in);
    const std::int64_t next_count = row_counts_[y + 1];
    row_counts_[y + 1] = next_count + cleared;
    if (reachable.count != 0) {
      find_reaches(first, end, words, row_y, reachable, *row, unchanged ? *row : *next, row_count,
                   next_count);
      counts_kept = true;
    } else if (!unchanged) {
      counts_kept = false;
    }
    if (!unchanged) std::swap(row, next);
    row_count = next_count;
    row_stripe_count = cleared;
  }
  std::copy(row->bits.begin(), row->bits.begin() + static_cast<std::ptrdiff_t>(words),
            last_row_.begin() + static_cast<std::ptrdiff_t>(first / 64));
}

RowSweep::StripeRegion RowSweep::stripe_region(std::size_t first) const {
  if (reach_limit_ < 0) return {0, new_.size()};
  const auto start = static_cast<std::int64_t>(first);
  StripeRegion region;
  // A point (x, y) is at distance at least x - y, and the stripe's points have x > first.
  region.first_row = static_cast<std::size_t>(std::max<std::int64_t>(0, start - reach_limit_));
  // The left edge's L, row_counts_, is exact on the region and a lower bound elsewhere, so a
  // point of the edge is within reach exactly where its distance says so.
  std::size_t y = new_.size() + 1;
  while (y > region.first_row &&
         distance_at(start, static_cast<std::int64_t>(y - 1), row_counts_[y - 1]) > reach_limit_) {
    --y;
  }
  region.last_entry = y == region.first_row ? 0 : y - 1;
  return region;
}

// Whether every word of row y is beyond reach, from its bits: `row_count` is L before the
// stripe.
bool RowSweep::words_beyond_reach(const StripeRow& row, std::size_t words, std::size_t first,
                                  std::int64_t y, std::int64_t row_count) const {
  std::int64_t cleared = row_count;
  for (std::size_t w = 0; w < words; ++w) {
    const std::int64_t after = cleared + popcount(~row.bits[w]);
    const auto x0 = static_cast<std::int64_t>(first + w * 64);
    if (!part_walk(x0, y, cleared, after, 64).bounds.above(reach_limit_)) return false;
    cleared = after;
  }
  return true;
}

// Ends a stripe at row y, below which no point is within reach: for every row y' > y, L at the
// stripe's columns becomes max(L(x, y), L(first, y')), a lower bound of L that steps by 0 or 1
// along rows and columns. The right edge's L and carries, and the last row's bits, follow.
void RowSweep::finish_stripe_below(std::size_t words, std::size_t y, StripeRow& row,
                                   std::int64_t row_count, std::int64_t row_stripe_count) {
  const std::size_t m = new_.size();
  const std::int64_t reached = row_count + row_stripe_count;
  // The last row's L at the left edge, before the stripe: the first `absorbed` increments of
  // row y lie at or below it.
  std::int64_t absorbed = row_counts_[m] - row_count;
  for (std::size_t later = y + 1; later <= m; ++later)
    row_counts_[later] = std::max(row_counts_[later], reached);
  for (std::size_t later = y; later < m; ++later)
    carries_[later] = static_cast<std::uint8_t>(row_counts_[later + 1] - row_counts_[later]);
  for (std::size_t w = 0; w < words && absorbed > 0; ++w) {
    for (std::uint64_t increments = ~row.bits[w]; increments != 0 && absorbed > 0;
         increments &= increments - 1, --absorbed) {
      row.bits[w] |= increments & (~increments + 1);
    }
  }
}

// Steps `row` by the match mask `matches` into `next`, the carry going in and out through
// `carry`; with `keep_counts`, also the counts of `next`'s clear bits before each block from
// those of `row`.
void RowSweep::step_row(const StripeRow& row, const std::uint64_t* matches, StripeRow& next,
                        std::size_t words, std::uint64_t& carry, bool keep_counts) {
  if (!keep_counts) {
    lcs_row_step(row.bits.data(), matches, next.bits.data(), words, carry);
    return;
  }
  const std::int64_t* const counts = row.clear_before.data();
  std::int64_t* const next_counts = next.clear_before.data();
  const auto into_stripe = static_cast<std::int64_t>(carry);
  lcs_row_step_by_blocks(row.bits.data(), matches, next.bits.data(), words, carry,
                         [&](std::size_t block, std::uint64_t into_block) {
                           next_counts[block] =
                               counts[block] + static_cast<std::int64_t>(into_block) - into_stripe;
                         });
  const std::size_t blocks = blocks_of(words);
  next_counts[blocks] = counts[blocks] + static_cast<std::int64_t>(carry) - into_stripe;
}

// Fills the counts of a row's clear bits before each of its blocks in the stripe, and after
// the last, from its bits: what the row step keeps for the rows it steps with reaches in view.
void RowSweep::count_clear_bits(StripeRow& row, std::size_t words) {
  row.clear_before[0] = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const std::size_t block = w / kStepBlockWords;
    if (w % kStepBlockWords == 0) row.clear_before[block + 1] = row.clear_before[block];
    row.clear_before[block + 1] += popcount(~row.bits[w]);
  }
}

RowSweep::Reachable RowSweep::reachable_rounds(const WalkBounds& row_bounds) {
  Reachable reachable;
  for (RoundReaches& round : rounds_) {
    if (row_bounds.holds(round.round())) reachable.rounds[reachable.count++] = &round;
  }
  return reachable;
}

// Records the inner reaches on row y within old[first, end) of the `reachable` rounds: points
// at distance t whose diagonal successor lies at t + 2. `row` is row y and `next_row` row y + 1
// (the same array when the line left the row as it was), both with their counts; `row_count`
// and `next_count` are their clear bits before the stripe.
void RowSweep::find_reaches(std::size_t first, std::size_t end, std::size_t words, std::int64_t y,
                            const Reachable& reachable, const StripeRow& row,
                            const StripeRow& next_row, std::int64_t row_count,
                            std::int64_t next_count) {
  const auto start = static_cast<std::int64_t>(first);
  const std::size_t reachable_count = reachable.count;
  std::int64_t lowest = reachable.rounds[0]->round();
  std::int64_t highest = lowest;
  for (std::size_t r = 1; r < reachable_count; ++r) {
    lowest = std::min(lowest, reachable.rounds[r]->round());
    highest = std::max(highest, reachable.rounds[r]->round());
  }
  const std::size_t blocks = blocks_of(words);
  for (std::size_t b = 0; b < blocks;) {
    const std::size_t first_word = b * kStepBlockWords;
    const std::size_t end_word = std::min(words, first_word + kStepBlockWords);
    const PartWalk block = part_walk(
        start + static_cast<std::int64_t>(first_word * 64), y, row_count + row.clear_before[b],
        row_count + row.clear_before[b + 1], static_cast<std::int64_t>(end_word - first_word) * 64);
    if (2 * highest < block.bounds.low2 || 2 * lowest > block.bounds.high2) {
      // The walk moves at most kBlockLines a block, so block b + i lies within kBlockLines
      // (i + 1) of its level: the blocks before the first that can get as far as the rounds are
      // passed over.
      const std::int64_t gap = std::max(block.level - highest, lowest - block.level);
      b += static_cast<std::size_t>(
          std::max<std::int64_t>(1, (gap + kBlockLines - 1) / kBlockLines - 1));
      continue;
    }
    std::int64_t cleared = block.cleared;
    std::int64_t next_cleared = next_count + next_row.clear_before[b];
    for (std::size_t w = first_word; w < end_word; ++w) {
      const std::uint64_t increments = ~row.bits[w];
      const std::uint64_t next_increments = ~next_row.bits[w];
      const std::int64_t after = cleared + popcount(increments);
      const PartWalk word =
          part_walk(start + static_cast<std::int64_t>(w * 64), y, cleared, after, 64);
      for (std::size_t r = 0; r < reachable_count; ++r) {
        RoundReaches& round = *reachable.rounds[r];
        if (!word.bounds.holds(round.round())) continue;
        record_word_reaches(
            round, {word.x0, word.level, next_cleared - cleared, increments, next_increments}, y,
            static_cast<std::int64_t>(end));
      }
      cleared = after;
      next_cleared += popcount(next_increments);
    }
    ++b;
  }
}

// Records the points of one word of row y, before column `end`, at distance t = round.round()
// whose diagonal successor lies at t + 2. The distance before each byte of the word is worked
// out for all eight bytes at once, one byte lane each, and only the bytes within reach of t
// are looked into, a byte at a time.
void RowSweep::record_word_reaches(RoundReaches& round, const WordOfRow& word, std::int64_t y,
                                   std::int64_t end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  // Lane b: 8 b, the columns before byte b.
  constexpr std::uint64_t kColumnsBefore = 0x3830282018100800ull;
  const std::int64_t t = round.round();
  // A byte holds the distance t only where the distance before it is within 7 of t, and the
  // distance before byte b is within 8 b of `word.level`.
  const std::int64_t gap = t - word.level;
  if (gap < -63 || gap > 63) return;
  // Lane b: the increments before byte b (at most 56, so doubling stays within the lane).
  const std::uint64_t before = (byte_counts(word.increments) * kOnes) << 8;
  // Lane b: t less the distance before byte b, plus 7 + 128, that is gap + 135 - 8 b + 2 before:
  // from 16 to 254, so neither step borrows or carries across lanes.
  const std::uint64_t offsets =
      (static_cast<std::uint64_t>(gap + 135) * kOnes - kColumnsBefore) + (before << 1);
  // Lanes that hold offset + 7 in [0, 14] once 128 is taken off: the bytes within reach of t.
  const std::uint64_t shifted = offsets ^ kHighs;
  const std::uint64_t within = ~(shifted | ((shifted | kHighs) - 15 * kOnes)) & kHighs;
  if (within == 0) return;
  // The diagonal successor of x is at t + 2 where L(x + 1, y + 1) = L(x, y), that is where
  // neither L(x, y + 1) - L(x, y) nor the next row's increment at x is 1. The first, 0 or 1,
  // changes from x to x + 1 by the next row's increment less this row's, so it flips where
  // exactly one of them is set: a prefix parity of their difference.
  std::uint64_t flips = word.increments ^ word.next_increments;
  for (unsigned shift = 1; shift < 64; shift *= 2) flips ^= flips << shift;
  const std::uint64_t vertical = (flips << 1) ^ (word.vertical != 0 ? ~std::uint64_t{0} : 0);
  const std::uint64_t ends = ~(vertical | word.next_increments);
  for (std::uint64_t lanes = within; lanes != 0; lanes &= lanes - 1) {
    const auto b = static_cast<std::size_t>(std::countr_zero(lanes)) / 8;
    const unsigned byte = static_cast<unsigned>(word.increments >> (8 * b)) & 0xFFu;
    const auto offset_index = static_cast<std::size_t>((shifted >> (8 * b)) & 0xFFu);
    const auto byte_ends = static_cast<unsigned>(ends >> (8 * b)) & 0xFFu;
    for (unsigned hits = kLevels.hits[byte][offset_index] & byte_ends; hits != 0;
         hits &= hits - 1) {
      const std::size_t bit = 8 * b + static_cast<std::size_t>(std::countr_zero(hits));
      const std::int64_t x = word.x0 + static_cast<std::int64_t>(bit);
      if (x >= end) return;
      std::int64_t& reach = round.reaches_[round.index(x - y)];
      if (reach != RoundReaches::kUnset) consistent_ = false;
      reach = x;
    }
  }
}

// The distance of a point on or past the far edges (x >= n or y >= m), where the lines past
// the ends match nothing: L there is L(min(x, n), min(y, m)), read off the last column or row.
std::int64_t RowSweep::far_distance(std::int64_t x, std::int64_t y) const {
  std::int64_t common = 0;
  if (x >= n_) {
    common = row_counts_[static_cast<std::size_t>(std::min(y, m_))];
  } else {
    const auto word = static_cast<std::size_t>(x / 64);
    common = last_row_counts_[word] +
             popcount(~last_row_[word] & low_bits(static_cast<std::size_t>(x % 64)));
  }
  return distance_at(x, y, common);
}

// The reaches of the diagonals without an inner one: every point of theirs in the grid is
// within t, so the reach is found past the far edge by a binary search, distances along a
// diagonal never falling.
void RowSweep::reach_far_edges(RoundReaches& round) {
  const std::int64_t t = round.round();
  for (std::int64_t k = -t; k <= t; k += 2) {
    std::int64_t& reach = round.reaches_[round.index(k)];
    if (reach != RoundReaches::kUnset) continue;
    // The diagonal's last point in the grid, or its first point when it has none there.
    std::int64_t low = std::max<std::int64_t>(k, 0);
    if (k <= n_ && k >= -m_) low = std::min(n_, m_ + k);
    if (far_distance(low, low - k) > t) {
      consistent_ = false;
      continue;
    }
    // Past both edges the distance rises by 2 a step: no x above this bound is within t.
    std::int64_t high = (t + k) / 2 + std::min(n_, m_) + 1;
    high = std::max(high, low + 1);
    while (high - low > 1) {
      const std::int64_t middle = low + (high - low) / 2;
      (far_distance(middle, middle - k) <= t ? low : high) = middle;
    }
    reach = low;
  }
}

std::optional<std::uint64_t> lcs_length_from_rows(std::span<const LineId> old_ids,
                                                  std::span<const LineId> new_ids, LineId id_limit,
                                                  RowScratch& scratch) {
  return RowSweep(old_ids, new_ids, id_limit, {}, scratch).run();
}

bool reaches_from_rows(std::span<const LineId> old_ids, std::span<const LineId> new_ids,
                       LineId id_limit, std::span<RoundReaches> rounds, RowScratch& scratch) {
  check_invariant(!rounds.empty(), "row reaches: a reach sweep without rounds");
  return RowSweep(old_ids, new_ids, id_limit, rounds, scratch).run().has_value();
}

}  // namespace quillbar::diff
