// Cutting texts into line views: only the line feed ends a line, the piece after the last
// line feed is a line, and the views point into the text itself.
#include "diff/split_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbar::diff {
namespace {

struct SplitCase {
  const char* name;
  std::string_view text;
  std::vector<std::string_view> lines;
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

}  // namespace
}  // namespace quillbar::diff
