// Tests of the reaches read off bit-parallel LCS rows: on every diagonal of every round they
// must be the reaches of the plain greedy search, which extends each diagonal from the better
// of its neighbours and slides along matching lines, without clamping to the grid.
#include "diff/row_reaches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "diff/lcs_bits.h"
#include "diff_test_support.h"

namespace quillbar::diff {
namespace {

using testing::random_letter_ids;

// Rounds 0 .. last of the forward greedy search, unclamped: reaches past the grid's far edges
// are kept and only feed the next round. Each round is handed to `on_round(round, reaches)`,
// the reach of diagonal k at reaches[(k + round) / 2], before the next is worked out.
template <typename OnRound>
void greedy_rounds(const std::vector<LineId>& a, const std::vector<LineId>& b, std::int64_t last,
                   OnRound on_round) {
  const auto n = static_cast<std::int64_t>(a.size());
  const auto m = static_cast<std::int64_t>(b.size());
  const auto slide = [&](std::int64_t x, std::int64_t k) {
    while (x < n && x - k >= 0 && x - k < m && a[x] == b[x - k]) ++x;
    return x;
  };
  std::vector<std::int64_t> previous;
  std::vector<std::int64_t> current{slide(0, 0)};
  on_round(std::int64_t{0}, current);
  for (std::int64_t t = 1; t <= last; ++t) {
    previous.swap(current);
    const auto at = [&](std::int64_t k) {
      return previous[static_cast<std::size_t>((k + t - 1) / 2)];
    };
    current.clear();
    for (std::int64_t k = -t; k <= t; k += 2) current.push_back(slide(diagonal_start(k, t, at), k));
    on_round(t, current);
  }
}

// Every round of the greedy search up to `last`.
std::vector<std::vector<std::int64_t>> greedy_reaches(const std::vector<LineId>& a,
                                                      const std::vector<LineId>& b,
                                                      std::int64_t last) {
  std::vector<std::vector<std::int64_t>> rounds;
  greedy_rounds(a, b, last,
                [&](std::int64_t, const std::vector<std::int64_t>& r) { rounds.push_back(r); });
  return rounds;
}

// Its two last rounds only: for inputs too long to keep them all.
std::vector<std::vector<std::int64_t>> greedy_last_rounds(const std::vector<LineId>& a,
                                                          const std::vector<LineId>& b,
                                                          std::int64_t last) {
  std::vector<std::vector<std::int64_t>> rounds(2);
  greedy_rounds(a, b, last, [&](std::int64_t t, const std::vector<std::int64_t>& r) {
    if (t >= last - 1) rounds[static_cast<std::size_t>(t - (last - 1))] = r;
  });
  return rounds;
}

// Every diagonal of every round up to past the distance, two rounds a sweep, on inputs over
// small and large alphabets, of lengths within one word, across words and across stripes.
TEST(RowReachesTest, EveryDiagonalIsTheGreedySearchsReach) {
  std::mt19937_64 random(31);
  RowScratch scratch;
  for (int input = 0; input < 300; ++input) {
    const std::size_t max_length = input % 50 == 0 ? 5000 : input % 5 == 0 ? 300 : 40;
    const auto alphabet = static_cast<LineId>(input % 3 == 0 ? 2 : input % 3 == 1 ? 8 : 200);
    std::vector<LineId> a = random_letter_ids(random, max_length, alphabet);
    std::vector<LineId> b = random_letter_ids(random, max_length, alphabet);
    for (LineId& id : a) id -= 'a';
    for (LineId& id : b) id -= 'a';
    const std::uint64_t lcs = testing::lcs_length(a, b);
    const auto distance = static_cast<std::int64_t>(a.size() + b.size() - 2 * lcs);
    // Large inputs check a few rounds only: the reference is quadratic in the rounds.
    const std::int64_t last =
        max_length > 1000 ? std::min<std::int64_t>(distance + 2, 60) : distance + 2;
    const auto expected = greedy_reaches(a, b, last);
    SCOPED_TRACE("input " + std::to_string(input));
    ASSERT_EQ(lcs_length_from_rows(a, b, alphabet, scratch), lcs);
    for (std::int64_t t = 0; t + 1 <= last; t += 2) {
      RoundReaches rounds[] = {RoundReaches(t), RoundReaches(t + 1)};
      ASSERT_TRUE(reaches_from_rows(a, b, alphabet, rounds, scratch));
      for (const RoundReaches& round : rounds) {
        for (std::int64_t k = -round.round(); k <= round.round(); k += 2) {
          ASSERT_EQ(round.at(k), expected[static_cast<std::size_t>(round.round())]
                                         [static_cast<std::size_t>((k + round.round()) / 2)])
              << "round " << round.round() << " diagonal " << k;
        }
      }
    }
  }
}

// Over several stripes, at the rounds where the fronts of a search meet and below, where a
// sweep steps only the rows near the rounds' distances: close texts (a narrow band along the
// diagonal) and unlike ones over small and large alphabets, in both directions.
TEST(RowReachesTest, ReachesOverSeveralStripesAtTheMeetingRounds) {
  std::mt19937_64 random(47);
  RowScratch scratch;
  struct Case {
    std::size_t old_lines;
    std::size_t new_lines;
    LineId alphabet;
    double replaced;  // 1 for unrelated texts
  };
  const Case cases[] = {{9000, 8000, 2, 1},    {8500, 9500, 4, 1},         {9000, 9000, 16, 1},
                        {9300, 8700, 1000, 1}, {12000, 12100, 1000, 0.05}, {9000, 9000, 4, 0.2}};
  for (const Case& c : cases) {
    std::vector<LineId> a(c.old_lines);
    for (LineId& id : a) id = static_cast<LineId>(random() % c.alphabet);
    std::vector<LineId> b(c.new_lines);
    for (std::size_t y = 0; y < b.size(); ++y) {
      const bool keep = c.replaced < 1 && y < a.size() &&
                        std::uniform_real_distribution<double>(0, 1)(random) >= c.replaced;
      b[y] = keep ? a[y] : static_cast<LineId>(random() % c.alphabet);
    }
    const std::optional<std::uint64_t> common = lcs_length_from_rows(a, b, c.alphabet, scratch);
    ASSERT_TRUE(common.has_value());
    const auto distance = static_cast<std::int64_t>(a.size() + b.size() - 2 * *common);
    const std::int64_t meeting = (distance + 1) / 2;
    for (const bool reversed : {false, true}) {
      if (reversed) {
        std::reverse(a.begin(), a.end());
        std::reverse(b.begin(), b.end());
      }
      for (const std::int64_t last : {meeting, meeting / 2 + 1}) {
        SCOPED_TRACE("alphabet " + std::to_string(c.alphabet) + ", round " + std::to_string(last) +
                     (reversed ? ", reversed" : ""));
        const auto expected = greedy_last_rounds(a, b, last);
        RoundReaches rounds[] = {RoundReaches(last - 1), RoundReaches(last)};
        ASSERT_TRUE(reaches_from_rows(a, b, c.alphabet, rounds, scratch));
        for (std::size_t r = 0; r < 2; ++r) {
          for (std::int64_t k = -rounds[r].round(); k <= rounds[r].round(); k += 2) {
            ASSERT_EQ(rounds[r].at(k),
                      expected[r][static_cast<std::size_t>((k + rounds[r].round()) / 2)])
                << "round " << rounds[r].round() << " diagonal " << k;
          }
        }
      }
    }
  }
}

// The row step in blocks of words (with the carry kept in the flags on x86-64) against the same
// step a word at a time: every length, carry in and out, in place and not, with rows of all set
// and all clear words; and the carry into each block, which the reach sweeps keep their counts
// by, against the word loop's carry into the block's first word.
TEST(LcsRowStepTest, BlocksAgreeWithTheWordLoop) {
  std::mt19937_64 random(5);
  for (int trial = 0; trial < 2000; ++trial) {
    const std::size_t words = static_cast<std::size_t>(trial % 19);
    std::vector<std::uint64_t> row(words), matches(words);
    for (std::size_t w = 0; w < words; ++w) {
      const int kind = static_cast<int>(random() % 4);
      row[w] = kind == 0 ? ~std::uint64_t{0} : kind == 1 ? 0 : random();
      matches[w] = random() % 3 == 0 ? ~std::uint64_t{0} : random() & random();
    }
    const std::uint64_t carry_in = random() % 2;
    std::vector<std::uint64_t> expected(words), blocks(words);
    std::vector<std::uint64_t> word_carries(words);
    std::uint64_t expected_carry = carry_in;
    lcs_row_step(row.data(), matches.data(), expected.data(), words, expected_carry,
                 [&](std::size_t word, std::uint64_t into) { word_carries[word] = into; });
    std::uint64_t carry = carry_in;
    lcs_row_step(row.data(), matches.data(), blocks.data(), words, carry);
    ASSERT_EQ(blocks, expected) << "trial " << trial;
    ASSERT_EQ(carry, expected_carry) << "trial " << trial;
    std::vector<std::uint64_t> in_place = row;
    carry = carry_in;
    lcs_row_step(in_place.data(), matches.data(), in_place.data(), words, carry);
    ASSERT_EQ(in_place, expected) << "trial " << trial;
    carry = carry_in;
    std::vector<std::uint64_t> block_carries;
    lcs_row_step_by_blocks(row.data(), matches.data(), blocks.data(), words, carry,
                           [&](std::size_t block, std::uint64_t into) {
                             ASSERT_EQ(block, block_carries.size());
                             block_carries.push_back(into);
                           });
    ASSERT_EQ(blocks, expected) << "trial " << trial;
    ASSERT_EQ(carry, expected_carry) << "trial " << trial;
    ASSERT_EQ(block_carries.size(), (words + kStepBlockWords - 1) / kStepBlockWords);
    for (std::size_t b = 0; b < block_carries.size(); ++b)
      ASSERT_EQ(block_carries[b], word_carries[b * kStepBlockWords]) << "trial " << trial;
  }
}

}  // namespace
}  // namespace quillbar::diff
