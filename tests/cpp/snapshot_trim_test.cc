// The trimmed snapshot path, which finds the common lines at both ends on the bytes and never
// makes entries of them, against rendering every entry of diff_lines over the whole texts.
// Seeded random texts put long common ends, empty lines and final line feeds around a few
// edits; contexts run from 0 past the ends, and cell limits reach both engine paths.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "diff/line_diff.h"
#include "diff/snapshot_diff.h"
#include "diff/split_lines.h"
#include "testlib/line_changes.h"

namespace quillbar::diff {
namespace {

using testing::diff_lines;
using testing::LineChange;
using testing::render_body;

// What snapshot_diff must return: every line through diff_lines, every entry rendered.
SnapshotDiff expected_diff(std::string_view old_text, std::string_view new_text,
                           std::uint32_t context, std::uint64_t cell_limit) {
  SnapshotDiff expected;
  if (old_text == new_text) return expected;
  const std::vector<Line> old_lines = split_lines(old_text);
  const std::vector<Line> new_lines = split_lines(new_text);
  const std::vector<LineChange> changes =
      diff_lines(LineSpan(old_text, old_lines), LineSpan(new_text, new_lines), cell_limit);
  for (const LineChange& change : changes) {
    expected.added += change.kind == ChangeKind::Added ? 1 : 0;
    expected.removed += change.kind == ChangeKind::Removed ? 1 : 0;
  }
  expected.text = render_body(changes, context) + "\n" + std::to_string(expected.added) +
                  " added, " + std::to_string(expected.removed) + " removed";
  expected.changed = true;
  return expected;
}

// Few distinct lines, so that lines repeat and common ends can be mistaken across them.
const std::vector<std::string> kLineTexts = {"", "a", "b", "- a", "  }", "a\r", "ab"};

std::string random_line(std::mt19937_64& random) {
  return kLineTexts[random() % kLineTexts.size()];
}

std::string join(const std::vector<std::string>& lines, bool final_feed) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  if (final_feed && !lines.empty()) text += "\n";
  return text;
}

// A base of random lines and a copy with a few replaced, inserted or deleted lines; the
// edits cluster at the start, the end or anywhere, so that the common ends range from none
// to the whole text.
std::pair<std::string, std::string> random_pair(std::mt19937_64& random) {
  // Now and then a long text, so that the block-wise byte comparison runs too.
  std::vector<std::string> old_lines(random() % 16 == 0 ? 300 + random() % 200 : random() % 30);
  for (std::string& line : old_lines) line = random_line(random);
  std::vector<std::string> new_lines = old_lines;
  const std::size_t edits = random() % 4;
  const int where = static_cast<int>(random() % 3);
  for (std::size_t e = 0; e < edits; ++e) {
    const std::size_t size = new_lines.size();
    std::size_t at = size == 0 ? 0 : random() % (size + 1);
    if (where == 0) at = std::min<std::size_t>(at, 1);
    if (where == 1) at = size - std::min<std::size_t>(size - at, 1);
    const int kind = static_cast<int>(random() % 3);
    if (kind == 0 || at == size) {
      new_lines.insert(new_lines.begin() + static_cast<std::ptrdiff_t>(at), random_line(random));
    } else if (kind == 1) {
      new_lines.erase(new_lines.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      new_lines[at] = random_line(random);
    }
  }
  const bool old_feed = random() % 2 == 0;
  const bool new_feed = random() % 4 == 0 ? !old_feed : old_feed;
  return {join(old_lines, old_feed), join(new_lines, new_feed)};
}

struct TrimCase {
  const char* name;
  std::uint64_t cell_limit;
  friend void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.name; }
};

class SnapshotTrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(SnapshotTrimTest, MatchesRenderingOfEveryEntry) {
  constexpr std::uint32_t kContexts[] = {0, 1, 2, 3, 7, 4'294'967'295};
  std::mt19937_64 random(0x5eed0000 + GetParam().cell_limit);
  for (int round = 0; round < 4000; ++round) {
    const auto [old_text, new_text] = random_pair(random);
    for (const std::uint32_t context : kContexts) {
      const SnapshotDiff expected =
          expected_diff(old_text, new_text, context, GetParam().cell_limit);
      const SnapshotDiff actual = snapshot_diff(old_text, new_text, context, GetParam().cell_limit);
      ASSERT_EQ(actual.text, expected.text)
          << "old: " << ::testing::PrintToString(old_text)
          << "\nnew: " << ::testing::PrintToString(new_text) << "\ncontext " << context;
      ASSERT_EQ(actual.added, expected.added);
      ASSERT_EQ(actual.removed, expected.removed);
      ASSERT_EQ(actual.changed, expected.changed);
    }
  }
}

// Limits 0 and 1 send every rest to the Myers path, the full limit every rest here to the
// table, and the small ones decide per input, also where one side alone is long.
INSTANTIATE_TEST_SUITE_P(CellLimits, SnapshotTrimTest,
                         ::testing::Values(TrimCase{"MyersAlways", 0},
                                           TrimCase{"TableAtMostOneCell", 1},
                                           TrimCase{"SmallTable", 40}, TrimCase{"MediumTable", 200},
                                           TrimCase{"FullTable", TABLE_CELL_LIMIT}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The texts' first difference inside a line that one text ends in: the shared part is a
// whole line only for the text with the line feed. An empty text has no line at all, so it
// shares none with a text that starts with an empty line.
TEST(SnapshotTrim, TextEndingInsideTheFirstDifferentLine) {
  const std::pair<const char*, const char*> kPairs[] = {
      {"a\nb", "a\nb\nb"}, {"a\nb\nb", "a\nb"}, {"x", "x\nx"}, {"x\n", "x"},
      {"a\nb", "a\nbc"},   {"", "\nx"},         {"\n\n", ""},  {"a\n", "a\n\n"},
  };
  for (const auto& [old_text, new_text] : kPairs) {
    for (const std::uint64_t limit : {std::uint64_t{0}, TABLE_CELL_LIMIT}) {
      EXPECT_EQ(snapshot_diff(old_text, new_text, 1, limit).text,
                expected_diff(old_text, new_text, 1, limit).text)
          << old_text << " / " << new_text;
    }
  }
}

}  // namespace
}  // namespace quillbar::diff
