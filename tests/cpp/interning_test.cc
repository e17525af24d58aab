// Interning against a plain ordered map that numbers texts by first appearance: equal lines
// share an id, ids are dense and old lines are numbered first, whatever the lines' lengths
// and however their bytes differ (early, late, or only in a tail shorter than a word).
#include "diff/interning.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testlib/line_text.h"

namespace quillbar::diff {
namespace {

// Dense ids by first appearance, old lines first: the oracle.
InternedLines intern_by_map(LineSpan old_lines, LineSpan new_lines) {
  std::map<std::string_view, LineId> ids;
  InternedLines result;
  const auto number = [&](std::string_view line) {
    const auto [entry, inserted] = ids.try_emplace(line, static_cast<LineId>(ids.size()));
    return entry->second;
  };
  for (std::size_t i = 0; i < old_lines.size(); ++i) result.old_ids.push_back(number(old_lines[i]));
  result.old_distinct = static_cast<std::uint32_t>(ids.size());
  for (std::size_t j = 0; j < new_lines.size(); ++j) result.new_ids.push_back(number(new_lines[j]));
  result.distinct = static_cast<std::uint32_t>(ids.size());
  return result;
}

// Texts drawn from a few bases of lengths around the word size, each with one byte changed
// at a random place, so that many lines share a length, a prefix or a suffix.
std::vector<std::string> random_texts(std::mt19937& random, std::size_t count) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text(random() % 40, 'q');
    if (!text.empty() && random() % 2 == 0) text[random() % text.size()] = 'z';
    if (!text.empty() && random() % 4 == 0) text[random() % text.size()] = '\0';
    texts.push_back(text);
  }
  return texts;
}

TEST(Interning, MatchesMapNumberingOnRandomLines) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    // Up to a few thousand lines, with pools small and large: many repeats force long probe
    // chains, many distinct texts force the map to grow.
    const std::vector<std::string> pool = random_texts(random, 1 + random() % 3000);
    std::vector<std::string> old_pieces(random() % 3000);
    std::vector<std::string> new_pieces(random() % 3000);
    for (std::string& piece : old_pieces) piece = pool[random() % pool.size()];
    for (std::string& piece : new_pieces) piece = pool[random() % pool.size()];
    const testing::LineText old_text(old_pieces);
    const testing::LineText new_text(new_pieces);
    const InternedLines expected = intern_by_map(old_text.lines(), new_text.lines());
    const InternedLines actual = intern_lines(old_text.lines(), new_text.lines());
    ASSERT_EQ(actual.old_ids, expected.old_ids) << "round " << round;
    ASSERT_EQ(actual.new_ids, expected.new_ids) << "round " << round;
    ASSERT_EQ(actual.old_distinct, expected.old_distinct) << "round " << round;
    ASSERT_EQ(actual.distinct, expected.distinct) << "round " << round;
  }
}

// New lines made from the old ones by scattered edits, as two versions of one text are: most
// new lines equal an old line in the same order, some texts repeat, some are new.
TEST(Interning, MatchesMapNumberingOnEditedVersions) {
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    const std::vector<std::string> pool = random_texts(random, 1 + random() % 400);
    std::vector<std::string> old_pieces(random() % 2000);
    for (std::string& piece : old_pieces) piece = pool[random() % pool.size()];
    std::vector<std::string> new_pieces;
    for (const std::string& piece : old_pieces) {
      const auto edit = random() % 20;
      if (edit == 0) continue;                                            // deleted
      if (edit == 1) new_pieces.push_back(pool[random() % pool.size()]);  // inserted before
      new_pieces.push_back(edit == 2 ? pool[random() % pool.size()] : piece);
    }
    const testing::LineText old_text(old_pieces);
    const testing::LineText new_text(new_pieces);
    const InternedLines expected = intern_by_map(old_text.lines(), new_text.lines());
    const InternedLines actual = intern_lines(old_text.lines(), new_text.lines());
    ASSERT_EQ(actual.old_ids, expected.old_ids) << "round " << round;
    ASSERT_EQ(actual.new_ids, expected.new_ids) << "round " << round;
    ASSERT_EQ(actual.distinct, expected.distinct) << "round " << round;
  }
}

// New lines are matched against the old ones in bulk over the bytes of both texts, so the
// cases where the bytes run on equal past a line that differs: a line feed moved within equal
// bytes, a last line without its feed, a change in the last byte of a line, and spans whose
// records skip lines of their text, so that equal bytes need not be the same lines.
TEST(Interning, MatchesMapNumberingWhereBytesAgreeAcrossLines) {
  struct Case {
    std::vector<std::string> old_pieces;
    std::vector<std::string> new_pieces;
  };
  const std::vector<Case> cases = {
      {{"ab", "cd", "ef"}, {"abc", "d", "ef"}},
      {{"ab", "cd", "ef"}, {"ab", "cde", "f"}},
      {{"x", "y"}, {"x", "yz"}},
      {{"x", "yz"}, {"x", "y"}},
      {{"same", "line", "tail1"}, {"same", "line", "tail2"}},
      {{"same", "line"}, {"same", "line", ""}},
      {{"same", "line", ""}, {"same", "line"}},
      {{"", "", ""}, {"", ""}},
      {{"0123456789abcdef0123456789abcdef0123456789", "q"},
       {"0123456789abcdef0123456789abcdef012345678", "9", "q"}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const testing::LineText old_text(cases[c].old_pieces);
    const testing::LineText new_text(cases[c].new_pieces);
    const InternedLines expected = intern_by_map(old_text.lines(), new_text.lines());
    const InternedLines actual = intern_lines(old_text.lines(), new_text.lines());
    EXPECT_EQ(actual.old_ids, expected.old_ids) << "case " << c;
    EXPECT_EQ(actual.new_ids, expected.new_ids) << "case " << c;
  }
  // Spans of some lines of equal texts: the records kept, by index, differ between the sides,
  // so equal bytes at equal distances belong to different lines ("b" and "c").
  const testing::LineText text({"a", "b", "c"});
  const auto kept = [&](std::initializer_list<std::size_t> indices) {
    std::vector<Line> records;
    for (const std::size_t index : indices) records.push_back(text.lines().records()[index]);
    return records;
  };
  const std::vector<Line> old_records = kept({0, 1, 2});
  const std::vector<Line> new_records = kept({0, 2});
  const LineSpan old_lines(text.lines().base(), old_records);
  const LineSpan new_lines(text.lines().base(), new_records);
  const InternedLines expected = intern_by_map(old_lines, new_lines);
  const InternedLines actual = intern_lines(old_lines, new_lines);
  EXPECT_EQ(actual.old_ids, expected.old_ids);
  EXPECT_EQ(actual.new_ids, expected.new_ids);
}

}  // namespace
}  // namespace quillbar::diff
