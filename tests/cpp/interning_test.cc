// Interning against a plain ordered map that numbers texts by first appearance: equal lines
// share an id, ids are dense and old lines are numbered first, whatever the lines' lengths
// and however their bytes differ (early, late, or only in a tail shorter than a word).
#include "diff/interning.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace quillbar::diff {
namespace {

// Dense ids by first appearance, old lines first: the oracle.
InternedLines intern_by_map(const std::vector<Line>& old_lines,
                            const std::vector<Line>& new_lines) {
  std::map<Line, LineId> ids;
  InternedLines result;
  const auto number = [&](Line line) {
    const auto [entry, inserted] = ids.try_emplace(line, static_cast<LineId>(ids.size()));
    return entry->second;
  };
  for (const Line line : old_lines) result.old_ids.push_back(number(line));
  result.old_distinct = static_cast<std::uint32_t>(ids.size());
  for (const Line line : new_lines) result.new_ids.push_back(number(line));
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
    std::vector<Line> old_lines(random() % 3000);
    std::vector<Line> new_lines(random() % 3000);
    for (Line& line : old_lines) line = pool[random() % pool.size()];
    for (Line& line : new_lines) line = pool[random() % pool.size()];
    const InternedLines expected = intern_by_map(old_lines, new_lines);
    const InternedLines actual = intern_lines(old_lines, new_lines);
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
    std::vector<Line> old_lines(random() % 2000);
    for (Line& line : old_lines) line = pool[random() % pool.size()];
    std::vector<Line> new_lines;
    for (const Line line : old_lines) {
      const auto edit = random() % 20;
      if (edit == 0) continue;                                           // deleted
      if (edit == 1) new_lines.push_back(pool[random() % pool.size()]);  // inserted before
      new_lines.push_back(edit == 2 ? Line(pool[random() % pool.size()]) : line);
    }
    const InternedLines expected = intern_by_map(old_lines, new_lines);
    const InternedLines actual = intern_lines(old_lines, new_lines);
    ASSERT_EQ(actual.old_ids, expected.old_ids) << "round " << round;
    ASSERT_EQ(actual.new_ids, expected.new_ids) << "round " << round;
    ASSERT_EQ(actual.distinct, expected.distinct) << "round " << round;
  }
}

}  // namespace
}  // namespace quillbar::diff
