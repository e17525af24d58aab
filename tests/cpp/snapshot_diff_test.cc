// Snapshot comparison end to end below the JavaScript boundary: the identical-text shortcut,
// which entries are shown, gap lines, the indent and "- " content rule and the closing line.
// The linear marking of shown entries and the content rule are checked against plain oracles.
#include "diff/snapshot_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "diff/split_lines.h"
#include "support/ascii.h"
#include "testlib/line_changes.h"

namespace quillbar::diff {
namespace {

using testing::LineChange;
using testing::render_body;

// Largest 32-bit value, longer than every list built here, so one change brings all entries into
// view. It also tests the arithmetic, since adding it to an index in 32 bits would wrap round to a
// small number.
constexpr std::uint32_t kWholeContext = 4'294'967'295;

// The line feed goes before each line but the first, so the result has none at its end. No lines
// and one empty line both give an empty text.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  return text;
}

// One row of the rendering table. The expected text is listed line by line with the closing count
// line as its last element, and stays empty where the two texts are equal.
struct SnapshotCase {
  const char* name;
  std::string old_text;
  std::string new_text;
  std::uint32_t context;
  std::vector<std::string> text_lines;
  std::uint32_t added;
  std::uint32_t removed;
  bool changed;
  // GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
  // bytes of the struct.
  friend void PrintTo(const SnapshotCase& c, std::ostream* out) { *out << c.name; }
};

class SnapshotDiffTest : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(SnapshotDiffTest, RendersTheChanges) {
  const SnapshotCase& c = GetParam();
  const SnapshotDiff result = snapshot_diff(c.old_text, c.new_text, c.context);
  EXPECT_EQ(result.text, join_lines(c.text_lines));
  // The counts are checked apart from the text, so the fields and the closing line must both be
  // right.
  EXPECT_EQ(result.added, c.added);
  EXPECT_EQ(result.removed, c.removed);
  EXPECT_EQ(result.changed, c.changed);
}

// With the inserted line the pair makes ten entries, the change at index 4. Context 1 therefore
// shows entries 3 to 5, and hidden entries remain on both sides to give a gap line at each end.
const std::string kOneToNine = "1\n2\n3\n4\n5\n6\n7\n8\n9";
const std::string kWith4b = "1\n2\n3\n4\n4b\n5\n6\n7\n8\n9";
// The DefaultContext row spells out three lines on each side of the change, so its expected lines
// must be rewritten if this constant moves away from 3.
constexpr std::uint32_t kDefault = DEFAULT_CONTEXT_LINES;

// Some rows sit right at a limit. In TouchingWindowsJoin the windows cover entries 0 to 1 and 2 to
// 3, so nothing is hidden and no gap line appears; SingleHiddenEntryIsAGap has one more line,
// which leaves entry 2 hidden, and even that single entry becomes a gap line. In CrLfAgainstLf the
// carriage return stays part of the line, so the first two lines differ while the last, which has
// no line ending, is equal.
INSTANTIATE_TEST_SUITE_P(
    Rendering, SnapshotDiffTest,
    ::testing::Values(
        SnapshotCase{"BothEmpty", "", "", kDefault, {}, 0, 0, false},
        SnapshotCase{"Identical", "abc", "abc", 1, {}, 0, 0, false},
        SnapshotCase{
            "AllAdded", "", "a\nb", kDefault, {"+ a", "+ b", "2 added, 0 removed"}, 2, 0, true},
        SnapshotCase{
            "AllRemoved", "a\nb", "", kDefault, {"- a", "- b", "0 added, 2 removed"}, 0, 2, true},
        SnapshotCase{"FinalLineFeedAddsEmptyLine",
                     "a",
                     "a\n",
                     kDefault,
                     {"  a", "+ ", "1 added, 0 removed"},
                     1,
                     0,
                     true},
        SnapshotCase{"ContextOne",
                     kOneToNine,
                     kWith4b,
                     1,
                     {"\u2026", "  4", "+ 4b", "  5", "\u2026", "1 added, 0 removed"},
                     1,
                     0,
                     true},
        SnapshotCase{"DefaultContext",
                     kOneToNine,
                     kWith4b,
                     kDefault,
                     {"\u2026", "  2", "  3", "  4", "+ 4b", "  5", "  6", "  7", "\u2026",
                      "1 added, 0 removed"},
                     1,
                     0,
                     true},
        SnapshotCase{"ContextZero",
                     "1\n2\n3",
                     "1\n2\nX\n3",
                     0,
                     {"\u2026", "+ X", "\u2026", "1 added, 0 removed"},
                     1,
                     0,
                     true},
        SnapshotCase{"ChangesAtBothEndsContextZero",
                     "1\n2\n3\n4\n5",
                     "0\n1\n2\n3\n4\n5\n6",
                     0,
                     {"+ 0", "\u2026", "+ 6", "2 added, 0 removed"},
                     2,
                     0,
                     true},
        SnapshotCase{"ChangesAtBothEndsContextTwo",
                     "1\n2\n3\n4\n5",
                     "0\n1\n2\n3\n4\n5\n6",
                     2,
                     {"+ 0", "  1", "  2", "\u2026", "  4", "  5", "+ 6", "2 added, 0 removed"},
                     2,
                     0,
                     true},
        SnapshotCase{"ListMarkersDropped",
                     "- a",
                     "- a\n  - b",
                     kDefault,
                     {"  a", "+   b", "1 added, 0 removed"},
                     1,
                     0,
                     true},
        SnapshotCase{"WholeContextShowsEverything",
                     kOneToNine,
                     kWith4b,
                     kWholeContext,
                     {"  1", "  2", "  3", "  4", "+ 4b", "  5", "  6", "  7", "  8", "  9",
                      "1 added, 0 removed"},
                     1,
                     0,
                     true},
        SnapshotCase{"SingleHiddenEntryIsAGap",
                     "a\nb\nc",
                     "x\na\nb\nc\ny",
                     1,
                     {"+ x", "  a", "\u2026", "  c", "+ y", "2 added, 0 removed"},
                     2,
                     0,
                     true},
        SnapshotCase{"TouchingWindowsJoin",
                     "a\nb",
                     "x\na\nb\ny",
                     1,
                     {"+ x", "  a", "  b", "+ y", "2 added, 0 removed"},
                     2,
                     0,
                     true},
        SnapshotCase{"CrLfAgainstLf",
                     "a\r\nb\r\nc",
                     "a\nb\nc",
                     kDefault,
                     {"- a\r", "- b\r", "+ a", "+ b", "  c", "2 added, 2 removed"},
                     2,
                     2,
                     true},
        SnapshotCase{"OnlyIndentOrDash",
                     "",
                     "  \t\n-\n- \n-x",
                     kDefault,
                     {"+   \t", "+ -", "+ ", "+ -x", "4 added, 0 removed"},
                     4,
                     0,
                     true},
        SnapshotCase{"UnicodeIndents",
                     "",
                     "\u00A0- nbsp\n\u3000- ideographic\n\t\u2003 \u202F- mixed\n\uFEFF- bom\n"
                     "\u0085- next line",
                     kDefault,
                     {"+ \u00A0nbsp", "+ \u3000ideographic", "+ \t\u2003 \u202Fmixed",
                      "+ \uFEFFbom", "+ \u0085- next line", "5 added, 0 removed"},
                     5,
                     0,
                     true},
        SnapshotCase{"DashSpaceOnlyRightAfterIndent",
                     "",
                     "a - b\n-- x\n  - - y\n -\tz",
                     kDefault,
                     {"+ a - b", "+ -- x", "+   - y", "+  -\tz", "4 added, 0 removed"},
                     4,
                     0,
                     true}),
    [](const ::testing::TestParamInfo<SnapshotCase>& param_info) {
      // The name becomes part of the test's full name, so it must be unique within the table and
      // hold only letters and digits.
      return std::string(param_info.param.name);
    });

// The marker and its space come first, then the line's own two blanks, and only the list dash with
// its space is dropped, which leaves three blanks before the word.
TEST(SnapshotDiffLines, RemovedLineKeepsIndentAfterMarker) {
  const SnapshotDiff result = snapshot_diff("x\n  - item", "x", kDefault);
  EXPECT_EQ(result.text, "  x\n-   item\n0 added, 1 removed");
}

// Line records hold 32-bit offsets, so a text past MAX_TEXT_BYTES is refused where texts enter
// the engine, before any byte is read: a view of that length over one byte serves.
TEST(SnapshotDiffDeathTest, TextOf4GiBEndsTheProcess) {
  // With a 32-bit size the cast below would cut the length down to a small one, and the refusal
  // could not be reached.
  if (sizeof(std::size_t) <= 4) GTEST_SKIP() << "a 32-bit size cannot reach 4 GiB";
  const char byte = 'a';
  const std::string_view huge(&byte, static_cast<std::size_t>(MAX_TEXT_BYTES + 1));
  // Each death assertion runs its statement in a child process and matches the error output, so
  // the test goes on to try the long text in the other position and in the splitter.
  EXPECT_DEATH(snapshot_diff(huge, "a", kDefault), "text of 4 GiB or more to compare");
  EXPECT_DEATH(snapshot_diff("a", huge, kDefault), "text of 4 GiB or more to compare");
  EXPECT_DEATH(split_lines(huge), "text of 4 GiB or more to cut");
}

// Shown flags by the straightforward rule: every change fills its whole window.
std::vector<bool> shown_by_windows(std::span<const LineChange> changes, std::uint32_t context) {
  std::vector<bool> shown(changes.size(), false);
  for (std::uint64_t i = 0; i < changes.size(); ++i) {
    if (changes[i].kind == ChangeKind::Unchanged) continue;
    // The indices are unsigned, so a window reaching before the first entry must be cut to 0
    // before subtracting.
    const std::uint64_t first = i >= context ? i - context : 0;
    // The sum is formed in 64 bits so that the largest context cannot wrap. With five entries, a
    // change at index 1 and context 2, the window is 0 to 3. The size is at least 1 inside the
    // loop, so taking one from it is sound.
    const std::uint64_t last = std::min<std::uint64_t>(changes.size() - 1, i + context);
    for (std::uint64_t k = first; k <= last; ++k) shown[k] = true;
  }
  return shown;
}

// Every indent character in UTF-8: the ASCII blanks and the Unicode spaces.
const std::vector<std::string> kIndentChars = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u00a0", "\u1680", "\u2000",
    "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
    "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff"};

// A line's content by the plain rule: drop "- " where it follows the longest indent prefix.
std::string content_by_rule(std::string_view line) {
  std::size_t indent = 0;
  // Each match restarts the list of blanks, so they may follow one another in any mix, and the
  // scan ends after a full pass without a match. A tab, U+2003 and a space give an indent of 1 + 3
  // + 1 = 5 bytes.
  for (bool grew = true; grew;) {
    grew = false;
    for (const std::string& blank : kIndentChars) {
      if (line.substr(indent).starts_with(blank)) {
        indent += blank.size();
        grew = true;
        break;
      }
    }
  }
  // A lone dash at the end of a line has no space after it and is kept.
  if (!line.substr(indent).starts_with("- ")) return std::string(line);
  // Only one marker is dropped: two blanks followed by "- - y" keep the second dash. The prefix
  // test above guarantees that the two skipped bytes exist.
  return std::string(line.substr(0, indent)) + std::string(line.substr(indent + 2));
}

// Renders shown entries by the plain content rule, with gap lines between them.
std::string render_by_windows(std::span<const LineChange> changes, std::uint32_t context) {
  const std::vector<bool> shown = shown_by_windows(changes, context);
  std::vector<std::string> lines;
  // Stands for a position just before the first entry, so a first shown entry at index 0 is one
  // step away and gets no gap line, while one at index 1 is two steps away and does.
  std::int64_t previous = -1;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (!shown[i]) continue;
    if (static_cast<std::int64_t>(i) - previous >= 2) lines.push_back("\u2026");
    // Indexed by the numeric value of the kind, so the order here must follow the enum: unchanged,
    // removed, added.
    static constexpr char kMarkers[] = {' ', '-', '+'};
    lines.push_back(std::string(1, kMarkers[static_cast<int>(changes[i].kind)]) + " " +
                    content_by_rule(changes[i].line));
    previous = static_cast<std::int64_t>(i);
  }
  // Entries hidden after the last shown one need a gap line too. The first condition keeps a list
  // with nothing shown empty instead of turning it into a lone gap line.
  if (previous >= 0 && static_cast<std::size_t>(previous) + 1 < changes.size()) {
    lines.push_back("\u2026");
  }
  return join_lines(lines);
}

TEST(RenderBody, LinearMarkingMatchesPerChangeWindows) {
  static const std::vector<std::string> kLineTexts = {"a", "b", "c", "d"};
  std::mt19937_64 random(20240611);
  const std::uint32_t contexts[] = {0, 1, 2, 3, 7, kWholeContext};
  for (int round = 0; round < 3000; ++round) {
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 40)(random);
    // Sparse changes leave long hidden stretches and so produce gaps; dense ones make neighbouring
    // windows touch and overlap.
    const double change_share = round % 2 == 0 ? 0.08 : 0.35;
    std::bernoulli_distribution is_change(change_share);
    std::vector<LineChange> changes;
    for (std::size_t i = 0; i < count; ++i) {
      const ChangeKind kind = !is_change(random)  ? ChangeKind::Unchanged
                              : random() % 2 == 0 ? ChangeKind::Removed
                                                  : ChangeKind::Added;
      changes.push_back({kind, kLineTexts[random() % kLineTexts.size()]});
    }
    // Six contexts cycle against two change shares, so even rounds pair the sparse share with
    // contexts 0, 2 and 7, and odd rounds pair the dense one with 1, 3 and the whole context.
    const std::uint32_t context = contexts[round % std::size(contexts)];
    ASSERT_EQ(render_body(changes, context), render_by_windows(changes, context))
        << "round " << round << ", context " << context;
  }
}

// Lines built from indent characters, near misses of them (other spaces, cut and bad UTF-8
// sequences), markers and plain bytes, so that every branch of the indent scan is taken.
TEST(RenderBody, ContentRuleMatchesPlainPrefixRule) {
  // Neighbouring pieces can also join into a new character: the cut sequence E2 80 followed by the
  // stray byte 80 is U+2000, which is an indent character, while C2 followed by 80 is not one.
  static const std::vector<std::string> kPieces = {
      " ",        "\t",   "\r",   "\u00a0", "\u2003", "\u3000", "\ufeff", "\u200b", "\u00e9",
      "\xe2\x80", "\xc2", "\x80", "-",      "- ",     "-  ",    "a",      "\u2026", ""};
  std::mt19937_64 random(20261221);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> texts(1 + random() % 12);
    for (std::string& text : texts) {
      // Zero pieces are possible, so empty lines occur as well.
      const std::size_t pieces = random() % 6;
      for (std::size_t k = 0; k < pieces; ++k) text += kPieces[random() % kPieces.size()];
    }
    std::vector<LineChange> changes;
    for (const std::string& text : texts) {
      const ChangeKind kind = static_cast<ChangeKind>(random() % 3);
      changes.push_back({kind, text});
    }
    const std::uint32_t context = static_cast<std::uint32_t>(random() % 3);
    const std::string body = render_body(changes, context);
    ASSERT_EQ(body, render_by_windows(changes, context)) << "round " << round;
    // A plain look at every byte serves as the oracle for the ASCII test, on bodies that mix ASCII
    // lines, gap lines and broken sequences.
    const bool ascii = std::all_of(body.begin(), body.end(), [](char byte) {
      return static_cast<unsigned char>(byte) < 0x80;
    });
    ASSERT_EQ(support::is_ascii(body), ascii) << "round " << round;
  }
}

// The ASCII test that picks the result string's encoding covers every byte and every 64-byte
// block; the gap line is what makes a result of ASCII texts non-ASCII.
TEST(SnapshotDiffAscii, TestFollowsEveryByte) {
  EXPECT_TRUE(support::is_ascii(snapshot_diff("a", "b", kDefault).text));
  // Context 0 hides the four equal lines before the change, so a gap line enters the text although
  // both inputs are ASCII.
  EXPECT_FALSE(support::is_ascii(snapshot_diff("a\nb\nc\nd\ne", "a\nb\nc\nd\nE", 0).text));
  // 200 bytes are three blocks of 64 and a rest of 8, so the odd byte visits every place in the
  // full blocks and in the tail.
  for (std::size_t at = 0; at < 200; ++at) {
    std::string text(200, 'x');
    EXPECT_TRUE(support::is_ascii(text));
    // The smallest byte value outside ASCII, with only the top bit set.
    text[at] = '\x80';
    EXPECT_FALSE(support::is_ascii(text)) << at;
    // Cutting the text at the odd byte puts it first and tries every length from 200 down to 1,
    // each from a different start address.
    EXPECT_FALSE(support::is_ascii(std::string_view(text).substr(at))) << at;
  }
}

// Without a change no window opens, and the body must be empty, not a gap line standing for the
// hidden entries.
TEST(RenderBody, NothingShownWithoutChanges) {
  const std::vector<LineChange> changes = {{ChangeKind::Unchanged, "a"},
                                           {ChangeKind::Unchanged, "b"}};
  EXPECT_EQ(render_body(changes, kDefault), "");
}

}  // namespace
}  // namespace quillbar::diff
