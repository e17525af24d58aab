// Tests of compaction: known raw scripts and their compacted forms, faults on scripts that
// break its invariants, and on seeded random scripts that compaction keeps both tilings and the
// counts, and that the one-pass compact_ops equals the in-place passes of the same verbs.
#include "diff/compact.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "diff/myers.h"
#include "diff_test_support.h"
#include "testlib/compact_in_place.h"

namespace quillbar::diff {
namespace {

using testing::changed_line_counts;
using testing::compact_in_place;
using testing::letter_ids;
using testing::random_letter_ids;
using testing::script_fault;
using testing::slide_down;
using testing::slide_up;

constexpr auto U = EditOp::unchanged;
constexpr auto R = EditOp::removed;
constexpr auto A = EditOp::added;

struct CompactCase {
  std::string name;
  std::string old_letters;
  std::string new_letters;
  std::vector<EditOp> raw;
  std::vector<EditOp> compacted;
  friend void PrintTo(const CompactCase& c, std::ostream* out) { *out << c.name; }
};

class CompactTest : public ::testing::TestWithParam<CompactCase> {};

TEST_P(CompactTest, GivesTheExpectedScript) {
  const CompactCase& c = GetParam();
  const std::vector<LineId> old_ids = letter_ids(c.old_letters);
  const std::vector<LineId> new_ids = letter_ids(c.new_letters);
  std::vector<EditOp> script = c.raw;
  compact_ops(script, old_ids, new_ids);
  EXPECT_EQ(script, c.compacted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompactTest,
    ::testing::Values(
        // The added b slides below the unchanged b: a run is created and the emptied one goes.
        CompactCase{"AddedSlidesBelowMatchingLine",
                    "ab",
                    "bb",
                    {A(0, 0, 1), R(0, 1, 1), U(1, 1, 1)},
                    {R(0, 1, 1), U(1, 0, 1), A(1, 1, 1)}},
        CompactCase{"AddedSlidesDownAndMerges",
                    "cd",
                    "dcdda",
                    {A(0, 0, 1), U(0, 1, 1), A(1, 2, 1), U(1, 3, 1), A(2, 4, 1)},
                    {A(0, 0, 1), U(0, 1, 2), A(2, 3, 2)}},
        CompactCase{"AddedSlidesUpAndMerges",
                    "ba",
                    "abbbab",
                    {A(0, 0, 2), U(0, 2, 1), A(1, 3, 1), U(1, 4, 1), A(2, 5, 1)},
                    {A(0, 0, 3), U(0, 3, 2), A(2, 5, 1)}},
        // Exchanges move ops only: the start of each empty range is left as it was.
        CompactCase{
            "ExchangeKeepsFields", "a", "b", {A(0, 0, 1), R(0, 1, 1)}, {R(0, 1, 1), A(0, 0, 1)}},
        CompactCase{"NoGroups", "abc", "abc", {U(0, 0, 2), U(2, 2, 1)}, {U(0, 0, 2), U(2, 2, 1)}},
        CompactCase{"AddedWithoutMatchingNeighbours",
                    "ab",
                    "axb",
                    {U(0, 0, 1), A(1, 1, 1), U(1, 2, 1)},
                    {U(0, 0, 1), A(1, 1, 1), U(1, 2, 1)}},
        CompactCase{"SwappedLinesStay",
                    "xy",
                    "yx",
                    {A(0, 0, 1), U(0, 1, 1), R(1, 1, 2)},
                    {A(0, 0, 1), U(0, 1, 1), R(1, 1, 2)}},
        // Removed groups slide on their own old lines: the first removed a slides down past
        // the matching unchanged a and merges with the removed b.
        CompactCase{"RemovedSlidesDownAndMerges",
                    "aab",
                    "a",
                    {R(0, 1, 0), U(1, 0, 1), R(2, 1, 1)},
                    {U(0, 0, 1), R(1, 2, 1)}},
        CompactCase{"RemovedSlidesUpAndMerges",
                    "baab",
                    "ab",
                    {R(0, 1, 0), U(1, 0, 1), R(2, 1, 1), U(3, 1, 1)},
                    {R(0, 2, 0), U(2, 0, 2)}},
        // The removed a slides up past the unchanged a and back down, passing the added x on
        // the way; the Added pass then puts the removal first again.
        CompactCase{"RemovedSlidesPastAddedAndBack",
                    "aa",
                    "ax",
                    {U(0, 0, 1), R(1, 1, 1), A(2, 1, 1)},
                    {U(0, 0, 1), R(1, 1, 1), A(2, 1, 1)}},
        CompactCase{"EmptyScript", "", "", {}, {}}),
    [](const auto& instance) { return instance.param.name; });

// Rewrites a raw script into another valid one: ops cut into pieces, and some Removed ops
// that precede an Added op moved behind it, so that compaction meets touching groups of both
// kinds in both orders and Unchanged runs side by side.
std::vector<EditOp> scramble(const std::vector<EditOp>& raw, std::mt19937_64& random) {
  std::vector<EditOp> pieces;
  for (EditOp op : raw) {
    const std::uint64_t length = op.kind == EditKind::Added ? op.new_count : op.old_count;
    const std::uint64_t cut = std::uniform_int_distribution<std::uint64_t>(0, length - 1)(random);
    if (cut > 0) {
      EditOp head = op;
      if (op.kind != EditKind::Added) head.old_count = cut;
      if (op.kind != EditKind::Removed) head.new_count = cut;
      pieces.push_back(head);
      if (op.kind != EditKind::Added) {
        op.old_start += cut;
        op.old_count -= cut;
      }
      if (op.kind != EditKind::Removed) {
        op.new_start += cut;
        op.new_count -= cut;
      }
    }
    pieces.push_back(op);
  }
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EditOp& first = pieces[i];
    EditOp& second = pieces[i + 1];
    if (first.kind == EditKind::Removed && second.kind == EditKind::Added && random() % 2 == 0) {
      first.new_start += second.new_count;
      second.old_start = first.old_start;
      std::swap(first, second);
    }
  }
  return pieces;
}

TEST(CompactPropertyTest, SeededRandomScriptsKeepTilingAndCounts) {
  std::mt19937_64 random(31337);
  for (int round = 0; round < 4000; ++round) {
    const auto alphabet = static_cast<LineId>(2 + round % 3);
    const std::vector<LineId> old_ids = random_letter_ids(random, 30, alphabet);
    const std::vector<LineId> new_ids = random_letter_ids(random, 30, alphabet);
    std::vector<EditOp> raw = myers_diff(old_ids, new_ids);
    if (round % 2 == 1) raw = scramble(raw, random);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(script_fault(raw, old_ids, new_ids, /*exact_empty_starts=*/true), "");

    std::vector<EditOp> compacted = raw;
    compact_ops(compacted, old_ids, new_ids);
    ASSERT_EQ(script_fault(compacted, old_ids, new_ids, /*exact_empty_starts=*/false), "");
    ASSERT_EQ(changed_line_counts(compacted), changed_line_counts(raw));

    std::vector<EditOp> in_place = raw;
    compact_in_place(in_place, old_ids, new_ids);
    ASSERT_EQ(compacted, in_place);
  }
}

// Scripts that compaction never receives from the Myers diff end the process.
TEST(CompactDeathTest, BrokenScriptsAreFatal) {
  const std::vector<LineId> ids = letter_ids("ab");
  std::vector<EditOp> script{U(0, 0, 1), EditOp::replaced(1, 1, 1, 1), A(2, 2, 1)};
  EXPECT_DEATH(slide_up(script, ids, ids, 0), "no group");
  EXPECT_DEATH(slide_up(script, ids, ids, 2), "Replaced");
  std::vector<EditOp> past_end{U(0, 0, 1), A(1, 1, 5)};
  EXPECT_DEATH(compact_ops(past_end, ids, ids), "past the end of their sequence");
}

}  // namespace
}  // namespace quillbar::diff
