// Seeded random property tests of the engine. Both paths of the driver must rebuild both
// sequences, be minimal against an independent LCS length and list removals before additions
// in every run; the bit-packed table must give exactly the 32-bit reference table's entries.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "diff/change_runs.h"
#include "diff/distance_walk.h"
#include "diff/interning.h"
#include "diff/line_diff.h"
#include "diff/table_diff.h"
#include "diff_test_support.h"
#include "testlib/line_changes.h"
#include "testlib/table_reference.h"

namespace quillbar::diff {
namespace {

using testing::change_list_fault;
using testing::diff_lines;
using testing::expand_runs;
using testing::lcs_length;
using testing::Letters;
using testing::LineChange;
using testing::table_diff_entries;
using testing::table_diff_reference;

// `length` lines drawn from `alphabet` consecutive byte values starting at `first`.
std::string random_letters(std::mt19937_64& random, std::size_t length, char first, int alphabet) {
  std::uniform_int_distribution<int> letter(0, alphabet - 1);
  std::string letters(length, first);
  for (char& c : letters) c = static_cast<char>(first + letter(random));
  return letters;
}

struct PathCase {
  const char* name;
  std::uint64_t cell_limit;
  std::uint64_t seed;
  friend void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
};

class RandomDiffLinesTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(RandomDiffLinesTest, RebuildsMinimalAndRemovesFirst) {
  std::mt19937_64 random(GetParam().seed);
  for (int round = 0; round < 3000; ++round) {
    const int alphabet = 2 + round % 3;
    std::uniform_int_distribution<std::size_t> length(0, 60);
    const Letters old_lines(random_letters(random, length(random), 'a', alphabet));
    const Letters new_lines(random_letters(random, length(random), 'a', alphabet));
    const std::vector<LineChange> changes =
        diff_lines(old_lines.lines(), new_lines.lines(), GetParam().cell_limit);
    ASSERT_EQ(change_list_fault(changes, old_lines.lines(), new_lines.lines(),
                                lcs_length(old_lines.ids(), new_lines.ids())),
              "")
        << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, RandomDiffLinesTest,
                         ::testing::Values(PathCase{"Table", TABLE_CELL_LIMIT, 1},
                                           PathCase{"MyersOnly", 0, 2},
                                           PathCase{"TableOnlyWhenEmpty", 1, 3},
                                           PathCase{"SmallTables", 40, 4}),
                         [](const ::testing::TestParamInfo<PathCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Each entry's kind and the address of its line, so that equal texts at different positions
// still count as different entries.
std::vector<std::pair<ChangeKind, const char*>> entry_identities(
    std::span<const LineChange> changes) {
  std::vector<std::pair<ChangeKind, const char*>> identities;
  for (const LineChange& change : changes) identities.emplace_back(change.kind, change.line.data());
  return identities;
}

// Sizes around word boundaries of the bit rows, plus random ones.
std::size_t random_size(std::mt19937_64& random) {
  static constexpr std::size_t kEdges[] = {0, 1, 2, 63, 64, 65, 127, 128, 129, 191};
  if (random() % 2 == 0) return kEdges[random() % std::size(kEdges)];
  return std::uniform_int_distribution<std::size_t>(0, 300)(random);
}

struct ShapeCase {
  const char* name;
  // Upper bounds of the alphabets of old and new lines; the new alphabet starts after the
  // old one when `disjoint` is set.
  int alphabet;
  bool disjoint;
  bool skinny;
  std::uint64_t seed;
  friend void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }
};

// Two random line sequences of one shape.
struct ShapePair {
  std::string old_letters;
  std::string new_letters;
  int alphabet;

  std::string describe() const {
    return std::to_string(old_letters.size()) + " x " + std::to_string(new_letters.size()) +
           " lines, alphabet " + std::to_string(alphabet);
  }
};

// Sizes around word boundaries, or for skinny shapes one to three lines against
// `skinny_low` to `skinny_high`, the short side alternating with the round.
ShapePair random_pair(std::mt19937_64& random, const ShapeCase& c, int round,
                      std::size_t skinny_low, std::size_t skinny_high) {
  std::size_t old_size = random_size(random);
  std::size_t new_size = random_size(random);
  if (c.skinny) {
    old_size = 1 + random() % 3;
    new_size = std::uniform_int_distribution<std::size_t>(skinny_low, skinny_high)(random);
    if (round % 2 == 1) std::swap(old_size, new_size);
  }
  const int alphabet = 1 + static_cast<int>(random() % static_cast<std::uint64_t>(c.alphabet));
  std::string old_letters = random_letters(random, old_size, 'a', alphabet);
  const char new_first = c.disjoint ? static_cast<char>('a' + alphabet) : 'a';
  return {std::move(old_letters), random_letters(random, new_size, new_first, alphabet), alphabet};
}

// Random shapes against the 32-bit table: the production table diff as it is, and the walk
// from edit distances with room for any distance.
class AgainstReferenceTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(AgainstReferenceTest, TableDiffGivesTheSameEntries) {
  const ShapeCase& c = GetParam();
  std::mt19937_64 random(c.seed);
  for (int round = 0; round < 300; ++round) {
    const ShapePair pair = random_pair(random, c, round, 500, 3000);
    const Letters old_lines(pair.old_letters);
    const Letters new_lines(pair.new_letters);
    std::vector<LineChange> production;
    table_diff_entries(old_lines.lines(), new_lines.lines(), production);
    std::vector<LineChange> reference;
    table_diff_reference(old_lines.lines(), new_lines.lines(), reference);
    ASSERT_EQ(entry_identities(production), entry_identities(reference))
        << "round " << round << ": " << pair.describe();
  }
}

// At exactly the distance of the pair the walk must still succeed, one below it refuse
// without appending anything.
TEST_P(AgainstReferenceTest, DistanceWalkGivesTheSameEntries) {
  const ShapeCase& c = GetParam();
  std::mt19937_64 random(c.seed + 100);
  for (int round = 0; round < 300; ++round) {
    // Narrow grids put the walk against the grid's edges; shorter than the table test's,
    // since the walk's cost grows with the square of the distance.
    const ShapePair pair = random_pair(random, c, round, 20, 400);
    const Letters old_lines(pair.old_letters);
    const Letters new_lines(pair.new_letters);
    std::vector<LineChange> reference;
    table_diff_reference(old_lines.lines(), new_lines.lines(), reference);
    std::size_t distance = 0;
    for (const LineChange& change : reference) distance += change.kind != ChangeKind::Unchanged;

    const InternedLines ids = intern_lines(old_lines.lines(), new_lines.lines());
    std::vector<ChangeRun> runs;
    ASSERT_TRUE(distance_walk(old_lines.lines(), new_lines.lines(), ids, distance, runs));
    std::vector<LineChange> walked;
    expand_runs(runs, walked);
    ASSERT_EQ(entry_identities(walked), entry_identities(reference))
        << "round " << round << ": " << pair.describe();
    if (distance > 0) {
      std::vector<ChangeRun> refused;
      EXPECT_FALSE(distance_walk(old_lines.lines(), new_lines.lines(), ids, distance - 1, refused));
      EXPECT_TRUE(refused.empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, AgainstReferenceTest,
                         ::testing::Values(ShapeCase{"SmallAlphabets", 4, false, false, 11},
                                           ShapeCase{"WideAlphabets", 100, false, false, 12},
                                           ShapeCase{"NothingShared", 4, true, false, 13},
                                           ShapeCase{"SkinnyBothWays", 3, false, true, 14}),
                         [](const ::testing::TestParamInfo<ShapeCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Versions of one text a few edits apart, the inputs the walk is chosen for, through the
// production table diff (which tries the walk first) against the 32-bit table.
TEST(DistanceWalkAgainstReference, EditedVersionsThroughTheTableDiff) {
  std::mt19937_64 random(21);
  for (int round = 0; round < 200; ++round) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 1500)(random);
    const int alphabet = 2 + static_cast<int>(random() % 60);
    const std::string old_letters = random_letters(random, size, 'a', alphabet);
    std::string new_letters;
    for (const char letter : old_letters) {
      const auto edit = random() % 40;
      if (edit == 0) continue;
      if (edit == 1) new_letters += static_cast<char>('a' + random() % 60);
      new_letters += edit == 2 ? static_cast<char>('a' + random() % 60) : letter;
    }
    const Letters old_lines(old_letters);
    const Letters new_lines(new_letters);
    std::vector<LineChange> production;
    table_diff_entries(old_lines.lines(), new_lines.lines(), production);
    std::vector<LineChange> reference;
    table_diff_reference(old_lines.lines(), new_lines.lines(), reference);
    ASSERT_EQ(entry_identities(production), entry_identities(reference)) << "round " << round;
  }
}

}  // namespace
}  // namespace quillbar::diff
