// Tests of the Myers diff: exact raw scripts for known inputs, and on exhaustive and seeded
// random inputs over small alphabets, scripts that tile both sequences and are minimal.
#include "diff/myers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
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

// Checks one pair of sequences: a valid raw script with exactly the minimal change counts, and
// no search that ended without a split.
void expect_minimal_script(const std::vector<LineId>& old_ids, const std::vector<LineId>& new_ids) {
  MyersSearchCounts counts;
  const std::vector<EditOp> script = myers_diff(old_ids, new_ids, counts);
  ASSERT_EQ(script_fault(script, old_ids, new_ids, /*exact_empty_starts=*/true), "");
  const std::uint64_t common = lcs_length(old_ids, new_ids);
  const testing::ChangedLineCounts expected{old_ids.size() - common, new_ids.size() - common};
  ASSERT_EQ(changed_line_counts(script), expected);
  ASSERT_EQ(counts.searches_without_split, 0u);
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
  EXPECT_EQ(counts.searches_without_split, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MyersOverlapTest,
                         ::testing::Values(OverlapCase{"EvenOneLineEach", "a", "b", {0, 1, 0}},
                                           OverlapCase{"OddTwoAgainstOne", "ab", "c", {1, 0, 0}},
                                           OverlapCase{
                                               "OddAndEven", "abcabba", "cbabac", {2, 1, 0}}),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace
}  // namespace quillbar::diff
