// Tests of the Myers diff: exact raw scripts for known inputs, on exhaustive and seeded random
// inputs over small alphabets scripts that tile both sequences and are minimal, and on seeded
// random inputs the very script of a plain reference search kept in this file.
#include "diff/myers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diff_test_support.h"

namespace quillbar::diff {
namespace {

using testing::changed_line_counts;
using testing::lcs_length;
using testing::letter_ids;
using testing::random_letter_ids;
using testing::script_fault;

constexpr auto U = EditOp::unchanged;
constexpr auto R = EditOp::removed;
constexpr auto A = EditOp::added;

struct ScriptCase {
  std::string name;
  std::string old_letters;
  std::string new_letters;
  std::vector<EditOp> expected;
  friend void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }
};

class MyersScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(MyersScriptTest, GivesTheExpectedRawScript) {
  const ScriptCase& c = GetParam();
  EXPECT_EQ(myers_diff(letter_ids(c.old_letters), letter_ids(c.new_letters)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MyersScriptTest,
    ::testing::Values(
        ScriptCase{
            "Mixed",
            "abcabba",
            "cbabac",
            {R(0, 2, 0), U(2, 0, 1), R(3, 1, 1), U(4, 1, 1), A(5, 2, 1), U(5, 3, 2), A(7, 5, 1)}},
        ScriptCase{"OneLineEach", "a", "b", {A(0, 0, 1), R(0, 1, 1)}},
        ScriptCase{"FirstLineChanged", "ab", "bb", {A(0, 0, 1), R(0, 1, 1), U(1, 1, 1)}},
        ScriptCase{"Swapped", "xy", "yx", {A(0, 0, 1), U(0, 1, 1), R(1, 1, 2)}},
        ScriptCase{"RepeatedLineDropped", "aaa", "aa", {U(0, 0, 2), R(2, 1, 2)}},
        ScriptCase{"NewEmpty", "abc", "", {R(0, 3, 0)}},
        ScriptCase{"OldEmpty", "", "abc", {A(0, 0, 3)}}, ScriptCase{"BothEmpty", "", "", {}},
        ScriptCase{"Equal", "abc", "abc", {U(0, 0, 3)}},
        ScriptCase{"AddedAroundAndBetween",
                   "cd",
                   "dcdda",
                   {A(0, 0, 1), U(0, 1, 1), A(1, 2, 1), U(1, 3, 1), A(2, 4, 1)}},
        ScriptCase{"AddedAroundRepeats",
                   "ba",
                   "abbbab",
                   {A(0, 0, 2), U(0, 2, 1), A(1, 3, 1), U(1, 4, 1), A(2, 5, 1)}}),
    [](const auto& instance) { return instance.param.name; });

// Checks one pair of sequences: a valid raw script with exactly the minimal change counts (a
// search that ended without a split stops this strict build).
void expect_minimal_script(const std::vector<LineId>& old_ids, const std::vector<LineId>& new_ids) {
  MyersSearchCounts counts;
  const std::vector<EditOp> script = myers_diff(old_ids, new_ids, counts);
  ASSERT_EQ(script_fault(script, old_ids, new_ids, /*exact_empty_starts=*/true), "");
  const std::uint64_t common = lcs_length(old_ids, new_ids);
  const testing::ChangedLineCounts expected{old_ids.size() - common, new_ids.size() - common};
  ASSERT_EQ(changed_line_counts(script), expected);
}

// Every pair of sequences of up to 6 lines over two letters.
TEST(MyersPropertyTest, ExhaustiveTwoLetterPairsAreMinimal) {
  std::vector<std::vector<LineId>> sequences{{}};
  for (std::size_t first = 0; first < sequences.size() && sequences[first].size() < 6; ++first) {
    for (const LineId letter : {LineId{'a'}, LineId{'b'}}) {
      sequences.push_back(sequences[first]);
      sequences.back().push_back(letter);
    }
  }
  for (const auto& old_ids : sequences) {
    for (const auto& new_ids : sequences) {
      SCOPED_TRACE(std::string(old_ids.begin(), old_ids.end()) + " -> " +
                   std::string(new_ids.begin(), new_ids.end()));
      expect_minimal_script(old_ids, new_ids);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(MyersPropertyTest, SeededRandomPairsAreMinimal) {
  std::mt19937_64 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    const auto alphabet = static_cast<LineId>(2 + round % 4);
    const std::size_t max_length = round % 10 == 0 ? 300 : 40;
    const std::vector<LineId> old_ids = random_letter_ids(random, max_length, alphabet);
    const std::vector<LineId> new_ids = random_letter_ids(random, max_length, alphabet);
    SCOPED_TRACE("round " + std::to_string(round));
    expect_minimal_script(old_ids, new_ids);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// A long sequence with scattered edits: many searches share the arrays, and the work stack
// holds many pending halves. An upper bound on the counts stands in for the LCS here.
TEST(MyersPropertyTest, LongSequenceWithScatteredEdits) {
  constexpr std::size_t kLines = 100'000;  // large enough for thousands of nested splits
  std::mt19937_64 random(7);
  std::vector<LineId> old_ids(kLines);
  for (LineId& id : old_ids) id = static_cast<LineId>(random() % 5000);
  std::vector<LineId> new_ids = old_ids;
  for (std::size_t i = 0; i < 500; ++i) new_ids[random() % kLines] = 5000 + static_cast<LineId>(i);
  const std::vector<EditOp> script = myers_diff(old_ids, new_ids);
  ASSERT_EQ(script_fault(script, old_ids, new_ids, /*exact_empty_starts=*/true), "");
  const testing::ChangedLineCounts counts = changed_line_counts(script);
  EXPECT_EQ(counts.removed, counts.added);
  EXPECT_LE(counts.removed, 500u);
  EXPECT_GT(counts.removed, 0u);
}

// The plain middle-snake search the tuned one must match op for op: same diagonal order, same
// tie rule, same overlap checks, and the same split at the start of the overlapping snake.
namespace reference {

struct Ranges {
  std::int64_t old_lo, old_hi, new_lo, new_hi;
};

std::optional<std::pair<std::int64_t, std::int64_t>> find_split(const std::vector<LineId>& a,
                                                                const std::vector<LineId>& b,
                                                                const Ranges& r) {
  const std::int64_t n = r.old_hi - r.old_lo;
  const std::int64_t m = r.new_hi - r.new_lo;
  const std::int64_t delta = n - m;
  const bool odd = delta % 2 != 0;
  const std::int64_t d_last = (n + m + 1) / 2;
  std::vector<std::int64_t> forward_cells(static_cast<std::size_t>(2 * d_last + 3));
  std::vector<std::int64_t> backward_cells(forward_cells.size());
  std::int64_t* const forward = forward_cells.data() + d_last + 1;
  std::int64_t* const backward = backward_cells.data() + d_last + 1;
  const auto old_at = [&](std::int64_t x) { return a[static_cast<std::size_t>(r.old_lo + x)]; };
  const auto new_at = [&](std::int64_t y) { return b[static_cast<std::size_t>(r.new_lo + y)]; };
  for (std::int64_t d = 0; d <= d_last; ++d) {
    for (std::int64_t k = d; k >= -d; k -= 2) {
      const bool down = k == -d || (k != d && forward[k - 1] < forward[k + 1]);
      std::int64_t x = down ? forward[k + 1] : forward[k - 1] + 1;
      const std::int64_t start = x;
      while (x - k >= 0 && x < n && x - k < m && old_at(x) == new_at(x - k)) ++x;
      forward[k] = x;
      if (odd && k >= delta - (d - 1) && k <= delta + (d - 1) && x + backward[delta - k] >= n) {
        return std::pair{start, start - k};
      }
    }
    for (std::int64_t k = d; k >= -d; k -= 2) {
      const bool down = k == -d || (k != d && backward[k - 1] < backward[k + 1]);
      std::int64_t x = down ? backward[k + 1] : backward[k - 1] + 1;
      while (x - k >= 0 && x < n && x - k < m && old_at(n - 1 - x) == new_at(m - 1 - (x - k))) {
        ++x;
      }
      backward[k] = x;
      if (!odd && k >= delta - d && k <= delta + d && x + forward[delta - k] >= n) {
        return std::pair{n - x, m - (x - k)};
      }
    }
  }
  return std::nullopt;
}

// Strips the common ends of a range, then splits it or emits its one-sided changes.
void diff(const std::vector<LineId>& a, const std::vector<LineId>& b, Ranges r,
          std::vector<EditOp>& out) {
  std::int64_t prefix = 0;
  while (r.old_lo + prefix < r.old_hi && r.new_lo + prefix < r.new_hi &&
         a[static_cast<std::size_t>(r.old_lo + prefix)] ==
             b[static_cast<std::size_t>(r.new_lo + prefix)]) {
    ++prefix;
  }
  const auto u = [](std::int64_t value) { return static_cast<std::uint64_t>(value); };
  if (prefix > 0) out.push_back(U(u(r.old_lo), u(r.new_lo), u(prefix)));
  r.old_lo += prefix;
  r.new_lo += prefix;
  std::int64_t suffix = 0;
  while (suffix < r.old_hi - r.old_lo && suffix < r.new_hi - r.new_lo &&
         a[static_cast<std::size_t>(r.old_hi - 1 - suffix)] ==
             b[static_cast<std::size_t>(r.new_hi - 1 - suffix)]) {
    ++suffix;
  }
  r.old_hi -= suffix;
  r.new_hi -= suffix;
  const std::int64_t n = r.old_hi - r.old_lo;
  const std::int64_t m = r.new_hi - r.new_lo;
  if (n > 0 && m > 0) {
    if (const auto split = find_split(a, b, r)) {
      diff(a, b, {r.old_lo, r.old_lo + split->first, r.new_lo, r.new_lo + split->second}, out);
      diff(a, b, {r.old_lo + split->first, r.old_hi, r.new_lo + split->second, r.new_hi}, out);
      if (suffix > 0) out.push_back(U(u(r.old_hi), u(r.new_hi), u(suffix)));
      return;
    }
  }
  if (n > 0) out.push_back(R(u(r.old_lo), u(n), u(r.new_lo)));
  if (m > 0) out.push_back(A(u(r.old_lo), u(r.new_lo), u(m)));
  if (suffix > 0) out.push_back(U(u(r.old_hi), u(r.new_hi), u(suffix)));
}

std::vector<EditOp> myers_diff(const std::vector<LineId>& a, const std::vector<LineId>& b) {
  std::vector<EditOp> out;
  diff(a, b, {0, static_cast<std::int64_t>(a.size()), 0, static_cast<std::int64_t>(b.size())}, out);
  return out;
}

}  // namespace reference

// `old_ids` with `edits` scattered edits, each replacing, inserting or deleting 1 to 3 lines,
// new lines taking fresh ids from `fresh_id` on.
std::vector<LineId> scatter_edits(std::mt19937_64& random, const std::vector<LineId>& old_ids,
                                  std::size_t edits, LineId fresh_id) {
  std::vector<LineId> new_ids;
  std::size_t cursor = 0;
  for (std::size_t e = 0; e < edits; ++e) {
    const std::size_t at = std::max(cursor, static_cast<std::size_t>(random() % old_ids.size()));
    const std::size_t span = 1 + random() % 3;
    const auto action = random() % 3;
    while (cursor < at && cursor < old_ids.size()) new_ids.push_back(old_ids[cursor++]);
    if (action != 2) {
      for (std::size_t i = 0; i < span; ++i) new_ids.push_back(fresh_id++);
    }
    if (action != 1) cursor = std::min(old_ids.size(), cursor + span);
  }
  while (cursor < old_ids.size()) new_ids.push_back(old_ids[cursor++]);
  return new_ids;
}

// The tuned search must give the reference's script exactly, on unrelated texts over small
// alphabets, on long texts with few scattered edits (long snakes, sorted edit positions) and
// on texts whose edits reuse existing ids, at sizes into the thousands and of both parities.
TEST(MyersDifferentialTest, SeededRandomInputsGiveTheReferenceScript) {
  std::mt19937_64 random(20261221);
  for (int round = 0; round < 600; ++round) {
    const int shape = round % 3;
    const std::size_t length = 1 + random() % (round % 20 == 0 ? 4000 : 400);
    const auto alphabet = static_cast<LineId>(shape == 0 ? 2 + round % 5 : 50 + round % 500);
    std::vector<LineId> old_ids = random_letter_ids(random, length, alphabet);
    std::vector<LineId> new_ids;
    if (shape == 0) {
      new_ids = random_letter_ids(random, length, alphabet);
    } else {
      if (old_ids.empty()) old_ids.push_back(0);
      const std::size_t edits = 1 + random() % (1 + old_ids.size() / 20);
      new_ids = scatter_edits(random, old_ids, edits, shape == 1 ? 1'000'000 : LineId{'a'});
    }
    if (round % 2 == 1) std::swap(old_ids, new_ids);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(myers_diff(old_ids, new_ids), reference::myers_diff(old_ids, new_ids));
  }
}

// One seeded input for the comparison of split methods, of a shape picked by `shape`: unrelated
// texts over a small alphabet (short snakes, small distances), unrelated texts over a large
// one, scattered edits (long snakes), mostly distinct lines with a few shared ones in another
// order (the row sweeps' own case), and shuffled blocks. `max_length` bounds each side.
std::pair<std::vector<LineId>, std::vector<LineId>> split_method_input(std::mt19937_64& random,
                                                                       int shape,
                                                                       std::size_t max_length) {
  std::vector<LineId> old_ids;
  std::vector<LineId> new_ids;
  switch (shape) {
    case 0:
    case 1: {
      const auto alphabet =
          static_cast<LineId>(shape == 0 ? 2 + random() % 5 : 20 + random() % 2000);
      old_ids = random_letter_ids(random, max_length, alphabet);
      new_ids = random_letter_ids(random, max_length, alphabet);
      break;
    }
    case 2: {
      old_ids = random_letter_ids(random, max_length, static_cast<LineId>(50 + random() % 500));
      if (old_ids.empty()) old_ids.push_back('a');
      const std::size_t edits = 1 + random() % (1 + old_ids.size() / 10);
      new_ids = scatter_edits(random, old_ids, edits, random() % 2 == 0 ? 1'000'000 : LineId{'a'});
      break;
    }
    case 3: {
      // Distinct ids from two ranges, plus a few ids from a small shared pool on each side.
      const std::size_t old_length = random() % (max_length + 1);
      const std::size_t new_length = random() % (max_length + 1);
      const LineId pool = static_cast<LineId>(1 + random() % 30);
      const unsigned shared_percent = static_cast<unsigned>(random() % 40);
      LineId fresh = 1000;
      for (std::size_t i = 0; i < old_length; ++i)
        old_ids.push_back(random() % 100 < shared_percent ? static_cast<LineId>(random() % pool)
                                                          : fresh++);
      for (std::size_t i = 0; i < new_length; ++i)
        new_ids.push_back(random() % 100 < shared_percent ? static_cast<LineId>(random() % pool)
                                                          : fresh++);
      break;
    }
    default: {
      // Blocks of a common text, each kept, dropped or moved, with fresh lines between.
      const std::vector<LineId> text =
          random_letter_ids(random, max_length, static_cast<LineId>(3 + random() % 300));
      const std::size_t block = 1 + random() % 16;
      std::vector<std::vector<LineId>> blocks;
      for (std::size_t at = 0; at < text.size(); at += block)
        blocks.emplace_back(
            text.begin() + static_cast<std::ptrdiff_t>(at),
            text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), at + block)));
      for (const auto& b : blocks) old_ids.insert(old_ids.end(), b.begin(), b.end());
      std::shuffle(blocks.begin(), blocks.end(), random);
      LineId fresh = 1'000'000;
      for (const auto& b : blocks) {
        if (random() % 4 == 0) continue;
        new_ids.insert(new_ids.end(), b.begin(), b.end());
        if (random() % 3 == 0) new_ids.push_back(fresh++);
      }
      break;
    }
  }
  if (random() % 2 == 1) std::swap(old_ids, new_ids);
  // Dense ids in order of first appearance, as interning hands them out.
  std::unordered_map<LineId, LineId> dense;
  for (auto* ids : {&old_ids, &new_ids}) {
    for (LineId& id : *ids)
      id = dense.try_emplace(id, static_cast<LineId>(dense.size())).first->second;
  }
  return {std::move(old_ids), std::move(new_ids)};
}

// Split points worked out from row sweeps must be the search's own, so that the scripts are
// identical: on seeded inputs of every shape, most short (distances of a few lines, one word
// of row bits) and some past several words and past one stripe of old lines. 5,000 inputs by
// default; the stress run sets QUILLBAR_SPLIT_METHOD_ROUNDS to 200,000.
TEST(MyersSplitMethodTest, RowSweepsGiveTheSearchsScript) {
  std::mt19937_64 random(20261221);
  const int rounds = testing::rounds_from_environment("QUILLBAR_SPLIT_METHOD_ROUNDS", 5'000);
  for (int round = 0; round < rounds; ++round) {
    const std::size_t max_length = round % 1000 == 0 ? 9000 : round % 50 == 0 ? 700 : 90;
    auto [old_ids, new_ids] = split_method_input(random, round % 5, max_length);
    SCOPED_TRACE("round " + std::to_string(round) + " shape " + std::to_string(round % 5));
    MyersSearchCounts searched;
    MyersSearchCounts swept;
    const std::vector<EditOp> expected =
        myers_diff(old_ids, new_ids, MyersSplitMethod::Search, searched);
    ASSERT_EQ(myers_diff(old_ids, new_ids, MyersSplitMethod::Rows, swept), expected);
    ASSERT_EQ(swept.row_splits, swept.forward_splits + swept.backward_splits);
    ASSERT_EQ(swept.forward_splits, searched.forward_splits);
    ASSERT_EQ(swept.backward_splits, searched.backward_splits);
  }
}

struct OverlapCase {
  std::string name;
  std::string old_letters;
  std::string new_letters;
  MyersSearchCounts expected;
  friend void PrintTo(const OverlapCase& c, std::ostream* out) { *out << c.name; }
};

class MyersOverlapTest : public ::testing::TestWithParam<OverlapCase> {};

// An odd difference of lengths is split by the forward pass, an even one by the backward pass.
TEST_P(MyersOverlapTest, TheExpectedPassSplits) {
  const OverlapCase& c = GetParam();
  MyersSearchCounts counts;
  myers_diff(letter_ids(c.old_letters), letter_ids(c.new_letters), counts);
  EXPECT_EQ(counts.forward_splits, c.expected.forward_splits);
  EXPECT_EQ(counts.backward_splits, c.expected.backward_splits);
}

INSTANTIATE_TEST_SUITE_P(Cases, MyersOverlapTest,
                         ::testing::Values(OverlapCase{"EvenOneLineEach", "a", "b", {0, 1}},
                                           OverlapCase{"OddTwoAgainstOne", "ab", "c", {1, 0}},
                                           OverlapCase{"OddAndEven", "abcabba", "cbabac", {2, 1}}),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace
}  // namespace quillbar::diff
