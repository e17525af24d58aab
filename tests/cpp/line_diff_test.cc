// The driver under diff_lines, which strips common ends as the comparison of texts does: prefix
// and suffix stripping, the choice between the table and the Myers path (shown by alignments
// that differ between the paths), the Myers chain of raw script, compaction, folding and
// expansion, and the folding rules on their own.
#include "diff/line_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "diff/compact.h"
#include "diff/myers.h"
#include "diff/split_lines.h"
#include "diff_test_support.h"
#include "testlib/line_changes.h"
#include "testlib/line_text.h"
#include "testlib/table_reference.h"

namespace quillbar::diff {
namespace {

using testing::change_tokens;
using testing::diff_lines;
using testing::expand_ops;
using testing::Letters;
using testing::LineChange;
using testing::LineText;
using testing::table_diff_reference;

struct DriverCase {
  const char* name;
  const char* old_letters;
  const char* new_letters;
  std::uint64_t cell_limit;
  const char* expected;
  friend void PrintTo(const DriverCase& c, std::ostream* out) { *out << c.name; }
};

class DiffLinesTest : public ::testing::TestWithParam<DriverCase> {};

TEST_P(DiffLinesTest, GivesTheExpectedEntries) {
  const DriverCase& c = GetParam();
  const Letters old_lines(c.old_letters);
  const Letters new_lines(c.new_letters);
  EXPECT_EQ(change_tokens(diff_lines(old_lines.lines(), new_lines.lines(), c.cell_limit)),
            c.expected);
}

// A limit of 0 admits no table at all, so every case with it runs the Myers path.
constexpr std::uint64_t kMyersOnly = 0;

INSTANTIATE_TEST_SUITE_P(
    Cases, DiffLinesTest,
    ::testing::Values(
        DriverCase{"EqualTable", "abc", "abc", TABLE_CELL_LIMIT, "=a =b =c"},
        DriverCase{"EqualMyers", "abc", "abc", kMyersOnly, "=a =b =c"},
        DriverCase{"BothEmptyTable", "", "", TABLE_CELL_LIMIT, ""},
        DriverCase{"BothEmptyMyers", "", "", kMyersOnly, ""},
        DriverCase{"OldEmptyMyers", "", "ab", kMyersOnly, "+a +b"},
        DriverCase{"NewEmptyMyers", "ab", "", kMyersOnly, "-a -b"},
        DriverCase{"AppendedTable", "abc", "abcd", TABLE_CELL_LIMIT, "=a =b =c +d"},
        DriverCase{"SwapTable", "xy", "yx", TABLE_CELL_LIMIT, "-x =y +x"},
        DriverCase{"SwapMyers", "xy", "yx", kMyersOnly, "+y =x -y"},
        DriverCase{"SwapMyersInsidePrefixAndSuffix", "pxyq", "pyxq", kMyersOnly, "=p +y =x -y =q"},
        DriverCase{"ReplacedMyers", "a", "b", kMyersOnly, "-a +b"},
        // The whole remainder fits: the table pairs the first b, no suffix is stripped.
        DriverCase{"TableKeepsSuffix", "ab", "bb", TABLE_CELL_LIMIT, "-a =b +b"},
        // 3 * 3 cells exceed the limit of 4; without the common b the 2 * 2 middle fits.
        DriverCase{"SuffixStrippedThenTable", "ab", "bb", 4, "-a +b =b"}),
    [](const ::testing::TestParamInfo<DriverCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(DiffLinesMyersChain, ReplacedSingleLine) {
  const Letters old_lines("a");
  const Letters new_lines("b");
  std::vector<EditOp> script = myers_diff(old_lines.ids(), new_lines.ids());
  EXPECT_EQ(script, (std::vector<EditOp>{EditOp::added(0, 0, 1), EditOp::removed(0, 1, 1)}));
  compact_ops(script, old_lines.ids(), new_lines.ids());
  EXPECT_EQ(script, (std::vector<EditOp>{EditOp::removed(0, 1, 1), EditOp::added(0, 0, 1)}));
  const std::vector<EditOp> folded = fold_ops(script);
  EXPECT_EQ(folded, (std::vector<EditOp>{EditOp::replaced(0, 1, 0, 1)}));
  std::vector<LineChange> out;
  expand_ops(folded, old_lines.lines(), new_lines.lines(), out);
  EXPECT_EQ(change_tokens(out), "-a +b");
}

// Ranges with no common line skip the search; the result must be what the full Myers chain
// (raw script, compaction, folding, expansion) gives for them.
TEST(DiffLinesMyersChain, RangesWithoutACommonLineMatchTheFullChain) {
  for (const auto& [old_text, new_text] : std::vector<std::pair<std::string, std::string>>{
           {"abcab", "xyzzy"}, {"a", "xyz"}, {"aaaa", "b"}, {"abab", "cdcdcdcd"}}) {
    const Letters old_lines(old_text);
    const Letters new_lines(new_text);
    std::vector<EditOp> script = myers_diff(old_lines.ids(), new_lines.ids());
    compact_ops(script, old_lines.ids(), new_lines.ids());
    std::vector<LineChange> chain;
    expand_ops(fold_ops(script), old_lines.lines(), new_lines.lines(), chain);
    EXPECT_EQ(change_tokens(diff_lines(old_lines.lines(), new_lines.lines(), 0)),
              change_tokens(chain))
        << old_text << " / " << new_text;
  }
}

struct FoldCase {
  const char* name;
  std::vector<EditOp> script;
  std::vector<EditOp> folded;
  friend void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.name; }
};

class FoldOpsTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldOpsTest, FoldsRuns) {
  EXPECT_EQ(fold_ops(GetParam().script), GetParam().folded);
}

using Op = EditOp;

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldOpsTest,
    ::testing::Values(
        FoldCase{"Empty", {}, {}},
        FoldCase{"UnchangedRunsJoin",
                 {Op::unchanged(0, 0, 2), Op::unchanged(2, 2, 3)},
                 {Op::unchanged(0, 0, 5)}},
        FoldCase{"RemovedThenAddedReplace",
                 {Op::removed(0, 1, 0), Op::added(1, 0, 2)},
                 {Op::replaced(0, 1, 0, 2)}},
        FoldCase{"AddedThenRemovedReplace",
                 {Op::added(0, 0, 1), Op::removed(0, 1, 1)},
                 {Op::replaced(0, 1, 0, 1)}},
        FoldCase{
            "SameKindsJoinFromTheFirstStart",
            {Op::removed(0, 1, 0), Op::removed(1, 2, 0), Op::added(3, 0, 1), Op::added(3, 1, 2)},
            {Op::replaced(0, 3, 0, 3)}},
        FoldCase{"UnchangedKeepsChangesApart",
                 {Op::removed(0, 1, 0), Op::unchanged(1, 0, 1), Op::added(2, 1, 1)},
                 {Op::removed(0, 1, 0), Op::unchanged(1, 0, 1), Op::added(2, 1, 1)}},
        FoldCase{"InterleavedChangesBetweenUnchanged",
                 {Op::unchanged(0, 0, 1), Op::removed(1, 1, 1), Op::added(2, 1, 1),
                  Op::removed(2, 1, 2), Op::unchanged(3, 2, 1), Op::unchanged(4, 3, 1)},
                 {Op::unchanged(0, 0, 1), Op::replaced(1, 2, 1, 1), Op::unchanged(3, 2, 2)}}),
    [](const ::testing::TestParamInfo<FoldCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(ExpandOps, ListsEveryKindWithRemovalsOfAReplacementFirst) {
  const Letters old_lines("abcd");
  const Letters new_lines("axyd");
  const std::vector<EditOp> folded = {Op::unchanged(0, 0, 1), Op::replaced(1, 2, 1, 2),
                                      Op::unchanged(3, 3, 1)};
  std::vector<LineChange> out;
  expand_ops(folded, old_lines.lines(), new_lines.lines(), out);
  EXPECT_EQ(change_tokens(out), "=a -b -c +x +y =d");
  std::vector<LineChange> more;
  expand_ops(std::vector<EditOp>{Op::removed(0, 2, 0), Op::added(2, 0, 1)}, old_lines.lines(),
             new_lines.lines(), more);
  EXPECT_EQ(change_tokens(more), "-a -b +a");
}

TEST(ExpandOpsDeathTest, RangePastTheEndIsFatal) {
  const Letters old_lines("a");
  const Letters new_lines("b");
  std::vector<LineChange> out;
  EXPECT_DEATH(expand_ops(std::vector<EditOp>{Op::removed(0, 2, 0)}, old_lines.lines(),
                          new_lines.lines(), out),
               "past the end");
  EXPECT_DEATH(expand_ops(std::vector<EditOp>{Op::added(0, 1, 1)}, old_lines.lines(),
                          new_lines.lines(), out),
               "past the end");
  EXPECT_DEATH(expand_ops(std::vector<EditOp>{Op::unchanged(0, 1, 1)}, old_lines.lines(),
                          new_lines.lines(), out),
               "past the end");
}

// `heads` followed by `count` numbered lines "{stem}0", "{stem}1", ...
std::vector<std::string> pieces(std::vector<std::string> heads, const std::string& stem,
                                std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) heads.push_back(stem + std::to_string(i));
  return heads;
}

std::string tokens_of(char marker, const std::string& stem, std::size_t count) {
  std::string tokens;
  for (std::size_t i = 0; i < count; ++i) tokens += " " + (marker + stem) + std::to_string(i);
  return tokens;
}

// Remainders of 2,895 lines each fill 8,386,816 cells: the table runs on the whole of them,
// so the final b pairs with the first new line instead of being stripped as a common suffix.
TEST(DiffLinesPathChoice, Square2895RunsTheTableWithoutStrippingTheSuffix) {
  std::vector<std::string> old_pieces = pieces({"p", "a"}, "f", 2893);
  old_pieces.push_back("b");
  std::vector<std::string> new_pieces = pieces({"p", "b"}, "g", 2893);
  new_pieces.push_back("b");
  const LineText old_lines(old_pieces);
  const LineText new_lines(new_pieces);
  ASSERT_EQ(old_lines.lines().size(), 2896u);
  const std::string expected =
      "=p -a" + tokens_of('-', "f", 2893) + " =b" + tokens_of('+', "g", 2893) + " +b";
  EXPECT_EQ(change_tokens(diff_lines(old_lines.lines(), new_lines.lines())), expected);
}

// 2,896 lines each exceed the limit; once the common suffix is gone, the 2 x 2 middle fits.
TEST(DiffLinesPathChoice, Square2896StripsTheSuffixAndTablesTheMiddle) {
  const LineText old_lines(pieces({"p", "x", "y"}, "s", 2894));
  const LineText new_lines(pieces({"p", "y", "x"}, "s", 2894));
  const std::string expected = "=p -x =y +x" + tokens_of('=', "s", 2894);
  EXPECT_EQ(change_tokens(diff_lines(old_lines.lines(), new_lines.lines())), expected);
}

struct BigCase {
  const char* name;
  std::vector<std::string> old_heads;
  std::vector<std::string> new_heads;
  std::size_t old_fillers;
  std::size_t new_fillers;
  friend void PrintTo(const BigCase& c, std::ostream* out) { *out << c.name; }
};

class DiffLinesAboveLimitTest : public ::testing::TestWithParam<BigCase> {};

// Nothing can be stripped, so the Myers path runs: the answer is the one that a limit of 0
// forces, and it differs from what a table would give.
TEST_P(DiffLinesAboveLimitTest, RunsTheMyersPath) {
  const BigCase& c = GetParam();
  const LineText old_lines(pieces(c.old_heads, "f", c.old_fillers));
  const LineText new_lines(pieces(c.new_heads, "g", c.new_fillers));
  const std::string myers =
      change_tokens(diff_lines(old_lines.lines(), new_lines.lines(), kMyersOnly));
  std::vector<LineChange> table;
  table_diff_reference(old_lines.lines(), new_lines.lines(), table);
  ASSERT_NE(myers, change_tokens(table));
  EXPECT_EQ(change_tokens(diff_lines(old_lines.lines(), new_lines.lines())), myers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiffLinesAboveLimitTest,
    ::testing::Values(BigCase{"Square2896", {"p", "x", "y"}, {"p", "y", "x"}, 2894, 2894},
                      BigCase{"Oblong2895By2896", {"p", "y", "y"}, {"p", "x", "y"}, 2893, 2894}),
    [](const ::testing::TestParamInfo<BigCase>& param_info) {
      return std::string(param_info.param.name);
    });

// One empty remainder against 8,388,607 lines is exactly at the limit: the table path adds
// every remaining line.
TEST(DiffLinesPathChoice, EmptyOldRemainderAtTheLimit) {
  constexpr std::size_t kAddedLines = 8'388'607;
  const LineText old_lines{"p"};
  std::string new_text = "p";
  for (std::size_t i = 0; i < kAddedLines; ++i) new_text += "\nq";
  const LineText new_lines = LineText::from_text(std::move(new_text));
  const std::vector<LineChange> out = diff_lines(old_lines.lines(), new_lines.lines());
  ASSERT_EQ(out.size(), kAddedLines + 1);
  EXPECT_EQ(out[0], (LineChange{ChangeKind::Unchanged, "p"}));
  std::size_t added = 0;
  for (const LineChange& change : out) added += change.kind == ChangeKind::Added ? 1 : 0;
  EXPECT_EQ(added, kAddedLines);
}

}  // namespace
}  // namespace quillbar::diff
