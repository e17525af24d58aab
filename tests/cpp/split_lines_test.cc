// Cutting texts into line records: only the line feed ends a line, the piece after the last
// line feed is a line, and the records are measured from the start of the text, also for a
// piece cut out of it.
#include "diff/split_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quillbar::diff {

// Lets test failures show a record as {offset, length}.
void PrintTo(const Line& line, std::ostream* out) {
  *out << "{" << line.offset << ", " << line.length << "}";
}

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
  const std::vector<Line> records = split_lines(c.text);
  const LineSpan lines(c.text, records);
  std::vector<std::string_view> cut;
  for (std::size_t i = 0; i < lines.size(); ++i) cut.push_back(lines[i]);
  EXPECT_EQ(cut, c.lines);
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

TEST(SplitLinesRecords, AreOffsetsIntoTheText) {
  const std::string text = "first\nsecond\n\nlast";
  EXPECT_EQ(split_lines(text), (std::vector<Line>{{0, 5}, {6, 6}, {13, 0}, {14, 4}}));
}

// A piece keeps the offsets of the whole text; the piece's end cuts its last line.
TEST(SplitLinesRecords, OfAPieceAreOffsetsIntoTheWholeText) {
  const std::string text = "first\nsecond\n\nlast";
  EXPECT_EQ(split_lines(text, 6, 16), (std::vector<Line>{{6, 6}, {13, 0}, {14, 2}}));
  EXPECT_EQ(split_lines(text, 6, 16, 3), (std::vector<Line>{{6, 6}, {13, 0}, {14, 2}}));
  EXPECT_EQ(split_lines(text, 13, 13), std::vector<Line>{});
}

// The straightforward cut, one byte at a time: the oracle of the vector scan.
std::vector<Line> split_bytewise(std::string_view text) {
  std::vector<Line> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    lines.push_back(line_between(start, i));
    start = i + 1;
  }
  lines.push_back(line_between(start, text.size()));
  return lines;
}

// Seeded texts of every length around the scan's 16- and 64-byte steps, from an alphabet
// that mixes line feeds with bytes one bit away from them and bytes above 0x7F; records are
// compared by position, not only by content, and the capped line count against the cut. A
// piece that starts and ends inside the text is cut as the bytewise cut of the piece, moved.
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
      ASSERT_EQ(actual, expected) << "length " << length;
      const std::size_t begin = random() % (length + 1);
      const std::size_t end = begin + random() % (length - begin + 1);
      std::vector<Line> expected_piece =
          split_bytewise(std::string_view(text).substr(begin, end - begin));
      for (Line& line : expected_piece) line.offset += static_cast<std::uint32_t>(begin);
      ASSERT_EQ(split_lines(text, begin, end), expected_piece)
          << "length " << length << " piece " << begin << " to " << end;
    }
  }
}

}  // namespace
}  // namespace quillbar::diff
