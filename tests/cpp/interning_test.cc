// Interning against a plain ordered map that numbers texts by first appearance: equal lines
// share an id, ids are dense and old lines are numbered first, whatever the lines' lengths
// and however their bytes differ (early, late, or only in a tail shorter than a word), and
// whichever way the lines were numbered: under the quick hash, under the strong one once the
// quick one's probes ran out, or by sorting once both ran out.
#include "diff/interning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

void expect_map_numbering(LineSpan old_lines, LineSpan new_lines, const InternedLines& actual,
                          const std::string& what) {
  const InternedLines expected = intern_by_map(old_lines, new_lines);
  EXPECT_EQ(actual.old_ids, expected.old_ids) << what;
  EXPECT_EQ(actual.new_ids, expected.new_ids) << what;
  EXPECT_EQ(actual.old_distinct, expected.old_distinct) << what;
  EXPECT_EQ(actual.distinct, expected.distinct) << what;
}

// Each way of numbering, reached by spending the budgets before them at once.
TEST(Interning, EveryMethodNumbersAsTheMap) {
  struct Case {
    const char* name;
    InternLimits limits;
    InternMethod method;
  };
  const Case cases[] = {
      {"quick", InternLimits{}, InternMethod::QuickHash},
      {"strong", InternLimits{0, 32, 0}, InternMethod::StrongHash},
      {"sorted", InternLimits{0, 0, 0}, InternMethod::Sorted},
  };
  const LineHashKey key = draw_line_hash_key();
  for (const Case& c : cases) {
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
      const std::vector<std::string> pool = random_texts(random, 1 + random() % 500);
      std::vector<std::string> old_pieces(1 + random() % 1500);
      std::vector<std::string> new_pieces(random() % 1500);
      for (std::string& piece : old_pieces) piece = pool[random() % pool.size()];
      for (std::string& piece : new_pieces) piece = pool[random() % pool.size()];
      const testing::LineText old_text(old_pieces);
      const testing::LineText new_text(new_pieces);
      InternTrace trace;
      const InternedLines actual =
          intern_lines(old_text.lines(), new_text.lines(), key, c.limits, trace);
      const std::string what = std::string(c.name) + " round " + std::to_string(round);
      EXPECT_EQ(trace.method, c.method) << what;
      expect_map_numbering(old_text.lines(), new_text.lines(), actual, what);
    }
  }
}

// 2^pairs lines of 16 * pairs bytes that differ only where pairs of words are flipped so that
// the quick hash's state comes out the same: the top bit of one word, and the top bit and bit
// 34 of the next. Their quick hashes are all equal, whatever the key.
std::vector<std::string> quick_colliding_lines(std::size_t pairs) {
  std::vector<std::string> lines;
  for (std::size_t mask = 0; mask < (std::size_t{1} << pairs); ++mask) {
    std::string line(16 * pairs, 'a');
    for (std::size_t pair = 0; pair < pairs; ++pair) {
      if ((mask >> pair & 1) == 0) continue;
      line[16 * pair + 7] = static_cast<char>(line[16 * pair + 7] ^ 0x80);
      line[16 * pair + 12] = static_cast<char>(line[16 * pair + 12] ^ 0x04);
      line[16 * pair + 15] = static_cast<char>(line[16 * pair + 15] ^ 0x80);
    }
    lines.push_back(line);
  }
  return lines;
}

// Lines made to collide under the quick hash spend its budget, and the strong hash numbers
// them with ordinary probes, under the production limits.
TEST(Interning, LinesCollidingUnderTheQuickHashMoveToTheStrongHash) {
  const std::vector<std::string> lines = quick_colliding_lines(10);
  for (int draw = 0; draw < 2; ++draw) {
    const LineHashKey key = draw_line_hash_key();
    for (const std::string& line : lines) {
      ASSERT_EQ(quick_hash_line(line, key), quick_hash_line(lines[0], key));
    }
    std::vector<std::string> new_pieces(lines.rbegin(), lines.rend());
    new_pieces[3] = "changed";
    const testing::LineText old_text(lines);
    const testing::LineText new_text(new_pieces);
    InternTrace trace;
    const InternedLines actual =
        intern_lines(old_text.lines(), new_text.lines(), key, InternLimits{}, trace);
    const std::uint64_t total = old_text.lines().size() + new_text.lines().size();
    EXPECT_EQ(trace.method, InternMethod::StrongHash);
    EXPECT_EQ(trace.quick_probes,
              InternLimits{}.quick_probes_per_line * total + InternLimits{}.probe_allowance);
    EXPECT_LT(trace.strong_probes, 4 * total);
    expect_map_numbering(old_text.lines(), new_text.lines(), actual,
                         "draw " + std::to_string(draw));
  }
}

// Lines found by trial, under a fixed key, whose strong hashes share their top 12 bits and so
// their home slot in a map of up to 4,096 slots: the strong hash's probes run past its budget
// and the lines are numbered by sorting.
TEST(Interning, LinesCollidingUnderTheStrongHashAreSorted) {
  const LineHashKey key{1, 0x243f6a8885a308d3ull, 0x13198a2e03707344ull};
  std::vector<std::string> lines;
  char text[32];
  for (unsigned n = 0; lines.size() < 700; ++n) {
    std::snprintf(text, sizeof text, "line %u", n);
    if (strong_hash_line(text, key) >> 52 == 0x5a5) lines.emplace_back(text);
  }
  std::vector<std::string> new_pieces(lines.rbegin(), lines.rend());
  new_pieces.insert(new_pieces.begin() + 100, "inserted");
  const testing::LineText old_text(lines);
  const testing::LineText new_text(new_pieces);
  InternTrace trace;
  const InternLimits limits{0, 32, 0};
  const InternedLines actual = intern_lines(old_text.lines(), new_text.lines(), key, limits, trace);
  EXPECT_EQ(trace.method, InternMethod::Sorted);
  EXPECT_EQ(trace.strong_probes, 32 * (old_text.lines().size() + new_text.lines().size()));
  expect_map_numbering(old_text.lines(), new_text.lines(), actual, "sorted");
}

// Inputs of the kinds that editors meet, at sizes where chance clusters would show: they
// never spend the quick hash's budget.
TEST(Interning, OrdinaryInputsStayWithTheQuickHash) {
  const auto numbered = [](const char* format, std::size_t count, std::size_t modulo) {
    std::vector<std::string> lines;
    char text[64];
    for (std::size_t i = 0; i < count; ++i) {
      std::snprintf(text, sizeof text, format, i % modulo, i % 7, i / 3);
      lines.emplace_back(text);
    }
    return lines;
  };
  // The new version in another order, so that every new line is looked up too.
  const auto reordered = [](std::vector<std::string> lines) {
    std::reverse(lines.begin(), lines.end());
    lines.resize(lines.size() - lines.size() / 3);
    return lines;
  };
  struct Case {
    const char* name;
    std::vector<std::string> old_pieces;
    std::vector<std::string> new_pieces;
  };
  const std::vector<std::string> rows = numbered("row %zu", 200000, 200000);
  const std::vector<std::string> log = numbered("INFO worker %zu ready", 300000, 4);
  const std::vector<std::string> csv = numbered("%zu,%zu,%zu", 200000, 1000);
  const std::vector<std::string> hex = numbered("    0x%08zx, /* %zu */ %zu", 200000, 200000);
  const std::vector<std::string> digits = numbered("%.1zu", 100000, 10);
  const Case cases[] = {
      {"numbered rows", rows, reordered(rows)},
      {"log of few texts", log, reordered(log)},
      {"csv", csv, reordered(csv)},
      {"hex counters", hex, reordered(hex)},
      {"one byte", digits, reordered(digits)},
      // Every line a new entry, on both sides: the most probes that even hashes take.
      {"all distinct", rows, numbered("new row %zu", 200000, 200000)},
  };
  const LineHashKey key = draw_line_hash_key();
  for (const Case& c : cases) {
    const testing::LineText old_text(c.old_pieces);
    const testing::LineText new_text(c.new_pieces);
    InternTrace trace;
    const InternedLines actual =
        intern_lines(old_text.lines(), new_text.lines(), key, InternLimits{}, trace);
    EXPECT_EQ(trace.method, InternMethod::QuickHash) << c.name;
    expect_map_numbering(old_text.lines(), new_text.lines(), actual, c.name);
  }
}

}  // namespace
}  // namespace quillbar::diff
