// The table diff's walk on small cases: ties remove first, equal lines at the walk position
// pair up, and the tails. Every case runs through the bit-packed production table and the
// 32-bit reference, which must agree on each entry.
#include "diff/table_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "diff/distance_walk.h"
#include "diff/table_support.h"
#include "diff_test_support.h"
#include "testlib/line_changes.h"
#include "testlib/line_text.h"
#include "testlib/table_reference.h"

namespace quillbar::diff {
namespace {

using testing::change_tokens;
using testing::Letters;
using testing::LineChange;
using testing::table_diff_entries;
using testing::table_diff_reference;

struct TableCase {
  const char* name;
  const char* old_letters;
  const char* new_letters;
  const char* expected;
  friend void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }
};

class TableDiffTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableDiffTest, WalksTheTable) {
  const TableCase& c = GetParam();
  const Letters old_lines(c.old_letters);
  const Letters new_lines(c.new_letters);
  std::vector<LineChange> production;
  table_diff_entries(old_lines.lines(), new_lines.lines(), production);
  std::vector<LineChange> reference;
  table_diff_reference(old_lines.lines(), new_lines.lines(), reference);
  EXPECT_EQ(change_tokens(production), c.expected);
  EXPECT_EQ(change_tokens(reference), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableDiffTest,
    ::testing::Values(TableCase{"BothEmpty", "", "", ""},
                      TableCase{"OldEmpty", "", "abc", "+a +b +c"},
                      TableCase{"NewEmpty", "abc", "", "-a -b -c"},
                      TableCase{"OneReplaced", "a", "b", "-a +b"},
                      TableCase{"SwappedPair", "ab", "ba", "-a =b +a"},
                      TableCase{"SecondOldDuplicateRemoved", "aa", "a", "=a -a"},
                      TableCase{"SecondNewDuplicateAdded", "a", "aa", "=a +a"},
                      TableCase{"MiddleReplaced", "abc", "axc", "=a -b +x =c"},
                      TableCase{"MovedLineDown", "abcd", "acbd", "=a -b =c +b =d"},
                      TableCase{"SwapInsideContext", "xaby", "xbay", "=x -a =b +a =y"},
                      TableCase{"NothingShared", "abc", "xyz", "-a -b -c +x +y +z"},
                      TableCase{"Appended", "abc", "abcd", "=a =b =c +d"},
                      // The walk pairs the first b at once rather than looking further.
                      TableCase{"RepeatedLinesPairEarly", "bab", "abb", "-b =a =b +b"}),
    [](const ::testing::TestParamInfo<TableCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(TableDiffLines, DifferOnTrailingCarriageReturnOrSpace) {
  const testing::LineText old_lines{"a\r", "b ", "c"};
  const testing::LineText new_lines{"a", "b", "c"};
  std::vector<LineChange> out;
  table_diff_entries(old_lines.lines(), new_lines.lines(), out);
  const std::vector<LineChange> expected = {{ChangeKind::Removed, "a\r"},
                                            {ChangeKind::Removed, "b "},
                                            {ChangeKind::Added, "a"},
                                            {ChangeKind::Added, "b"},
                                            {ChangeKind::Unchanged, "c"}};
  EXPECT_EQ(out, expected);
}

TEST(TableDiffLines, UnchangedEntriesViewTheOldText) {
  const testing::LineText old_lines{"same"};
  const testing::LineText new_lines{"same"};
  std::vector<LineChange> out;
  table_diff_entries(old_lines.lines(), new_lines.lines(), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].line.data(), old_lines.text().data());
}

TEST(TableDiffLines, AppendsAfterWhatTheListHolds) {
  const Letters old_lines("ab");
  const Letters new_lines("b");
  std::vector<LineChange> out = {{ChangeKind::Unchanged, "p"}};
  table_diff_entries(old_lines.lines(), new_lines.lines(), out);
  EXPECT_EQ(change_tokens(out), "=p -a =b");
}

struct CellsCase {
  const char* name;
  std::uint64_t old_count;
  std::uint64_t new_count;
  bool fits;
  // Named by its case, not its bytes: padding between members is never initialised.
  friend void PrintTo(const CellsCase& c, std::ostream* out) { *out << c.name; }
};

class TableCellsFitTest : public ::testing::TestWithParam<CellsCase> {};

TEST_P(TableCellsFitTest, ComparesTheCellCountWithTheLimit) {
  const CellsCase& c = GetParam();
  EXPECT_EQ(table_cells_fit(c.old_count, c.new_count, TABLE_CELL_LIMIT), c.fits);
  EXPECT_EQ(table_cells_fit(c.new_count, c.old_count, TABLE_CELL_LIMIT), c.fits);
}

constexpr std::uint64_t kMax64 = ~std::uint64_t{0};

INSTANTIATE_TEST_SUITE_P(
    Cases, TableCellsFitTest,
    ::testing::Values(CellsCase{"Empty", 0, 0, true},
                      CellsCase{"Square2895", 2895, 2895, true},         // 8,386,816 cells
                      CellsCase{"Square2896", 2896, 2896, false},        // 8,392,609 cells
                      CellsCase{"Oblong2895By2896", 2895, 2896, false},  // 8,389,712 cells
                      CellsCase{"OneRowAtLimit", 0, 8'388'607, true},
                      CellsCase{"OneRowAboveLimit", 0, 8'388'608, false},
                      CellsCase{"TwoRowsAtLimit", 1, 4'194'303, true},
                      // 2^32 * 2^32 cells would wrap to 0 in 64 bits.
                      CellsCase{"ProductWrapsTo64Bits", (1ull << 32) - 1, (1ull << 32) - 1, false},
                      CellsCase{"LargestCount", 0, kMax64, false}),
    [](const ::testing::TestParamInfo<CellsCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(TableCellsFit, ZeroLimitFitsNothing) {
  EXPECT_FALSE(table_cells_fit(0, 0, 0));
  EXPECT_TRUE(table_cells_fit(0, 0, 1));
  EXPECT_FALSE(table_cells_fit(0, 1, 1));
}

// Exact at squares, one below them and at the ends of the 64-bit range, where a square of
// the next root would overflow.
TEST(SquareRootFloor, IsTheLargestRootNotAboveTheValue) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 0},
      {1, 1},
      {3, 1},
      {4, 2},
      {2896ull * 2896 - 1, 2895},
      {TABLE_CELL_LIMIT, 2896},
      {(1ull << 32) * ((1ull << 32) - 2) + 1, (1ull << 32) - 1},  // (2^32 - 1)^2
      {(1ull << 32) * ((1ull << 32) - 2), (1ull << 32) - 2},
      {kMax64, (1ull << 32) - 1},
  };
  for (const auto& [value, root] : cases) EXPECT_EQ(square_root_floor(value), root) << value;
}

// The search's budget: d rows of about d * d / 2 words within a thirty-second of the bit
// table's words, and never below the floor for small tables.
TEST(DistanceWalkBudget, GrowsWithTheSquareRootOfTheTable) {
  EXPECT_EQ(distance_walk_budget(0, 0), 16u);
  EXPECT_EQ(distance_walk_budget(400, 400), 16u);      // 78 words: 12 rows, below the floor
  EXPECT_EQ(distance_walk_budget(1000, 1000), 31u);    // 488 words; 32 * 32 / 2 is 512
  EXPECT_EQ(distance_walk_budget(2800, 2800), 87u);    // 3,828 words; 88 * 88 / 2 is 3,872
  EXPECT_EQ(distance_walk_budget(1, 8'388'607), 90u);  // 4,095 words; 91 * 91 / 2 is 4,140
}

}  // namespace
}  // namespace quillbar::diff
