// Cutting texts into line views: only the line feed ends a line, the piece after the last
// line feed is a line, and the views point into the text itself.
#include "diff/split_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quillbar::diff {
namespace {

struct SplitCase {
  const char* name;
  std::string_view text;
  std::vector<std::string_view> lines;
  friend void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }
};

class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, CutsAtLineFeedsOnly) {
  const SplitCase& c = GetParam();
  const std::vector<Line> lines = split_lines(c.text);
  EXPECT_EQ(lines, c.lines);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"OneLine", "abc", {"abc"}},
                      SplitCase{"OnlyLineFeed", "\n", {"", ""}},
                      SplitCase{"TrailingLineFeed", "a\nb\n", {"a", "b", ""}},
                      SplitCase{"LeadingAndDoubleLineFeeds", "\na\n\nb", {"", "a", "", "b"}},
                      SplitCase{"CarriageReturnKept", "a\r\nb\r\n", {"a\r", "b\r", ""}},
                      SplitCase{"LoneCarriageReturnNoBreak", "a\rb", {"a\rb"}},
                      SplitCase{
                          "LineSeparatorNoBreak", "a\u2028b\u2029c\fd", {"a\u2028b\u2029c\fd"}},
                      SplitCase{"NulByteInside", "a\0b\nc"sv, {"a\0b"sv, "c"}}),
    [](const ::testing::TestParamInfo<SplitCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(SplitLinesViews, PointIntoTheText) {
  const std::string text = "first\nsecond\n\nlast";
  const std::vector<Line> lines = split_lines(text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].data(), text.data());
  EXPECT_EQ(lines[1].data(), text.data() + 6);
  EXPECT_EQ(lines[2].data(), text.data() + 13);
  EXPECT_EQ(lines[3].data(), text.data() + 14);
}

// The straightforward cut, one byte at a time: the oracle of the vector scan.
std::vector<Line> split_bytewise(std::string_view text) {
  std::vector<Line> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Seeded texts of every length around the scan's 16- and 64-byte steps, from an alphabet
// that mixes line feeds with bytes one bit away from them and bytes above 0x7F; views are
// compared by position, not only by content, and the capped line count against the cut.
TEST(SplitLinesViews, MatchTheBytewiseCutOnRandomTexts) {
  const std::string alphabet(std::string_view("\n\n\nab\x0B\x8A\x0A\xFF\r\x00\x2A", 13));
  std::mt19937 random(20261221);
  for (std::size_t length = 0; length < 300; ++length) {
    for (int round = 0; round < 8; ++round) {
      std::string text(length, ' ');
      // Some texts have long lines, so that whole blocks hold no feed at all.
      const bool sparse = round % 2 == 1;
      for (char& byte : text) {
        byte = sparse && random() % 40 != 0 ? 'x' : alphabet[random() % alphabet.size()];
      }
      const std::vector<Line> expected = split_bytewise(text);
      const std::vector<Line> actual = split_lines(text);
      if (!text.empty()) {
        // The capped count agrees with the cut below, at and above the true count.
        for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, expected.size() / 2,
                                        expected.size(), expected.size() + 1}) {
          ASSERT_EQ(count_lines_upto(text, limit), std::min(limit, expected.size()))
              << "length " << length << " limit " << limit;
        }
      }
      ASSERT_EQ(actual.size(), expected.size()) << "length " << length;
      for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_EQ(actual[i].data(), expected[i].data()) << "length " << length << " line " << i;
        ASSERT_EQ(actual[i].size(), expected[i].size()) << "length " << length << " line " << i;
      }
    }
  }
}

}  // namespace
}  // namespace quillbar::diff
