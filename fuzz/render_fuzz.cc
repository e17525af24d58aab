// Fuzzes the rendering of a snapshot comparison. The body is checked line by line against a
// model of the shown entries: one line per shown entry with its marker and content, a gap line
// exactly before each hidden run and nothing else; the closing line carries the counts; the
// text is valid UTF-8 whenever both snapshots are. Entry lists come from the engine and, for
// kinds in any order, straight from the input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diff/line.h"
#include "diff/snapshot_diff.h"
#include "diff/split_lines.h"
#include "fuzz_support.h"
#include "testlib/line_changes.h"

namespace {

using quillbar::diff::ChangeKind;
using quillbar::diff::Line;
using quillbar::diff::LineSpan;
using quillbar::diff::testing::LineChange;
using quillbar::fuzz::require;

// The gap line, U+2026 HORIZONTAL ELLIPSIS.
constexpr std::string_view GAP = "\xE2\x80\xA6";

// Longest input looked at; keeps the engine call below a millisecond or so.
constexpr std::size_t MAX_INPUT_BYTES = 8192;

// Context values that the first byte picks from: small windows, and the largest value, which
// shows every entry.
constexpr std::uint32_t CONTEXTS[8] = {0, 1, 2, 3, 5, 8, 100, 0xFFFFFFFF};

bool is_indent(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// Whether `content` is a correct rendering of `line`. For valid UTF-8 it is exact: the indent
// is decoded and a "- " right after it dropped. Other bytes never come from JavaScript, so
// there it is only checked that at most a "- " was dropped, after bytes that were kept.
bool content_matches(std::string_view line, std::string_view content) {
  const quillbar::fuzz::Utf8Reading reading = quillbar::fuzz::read_utf8(line);
  if (reading.fault != quillbar::fuzz::Utf8Reading::Fault::None) {
    if (content == line) return true;
    if (content.size() + 2 != line.size()) return false;
    for (std::size_t at = 0; at + 2 <= line.size(); ++at) {
      if (line.substr(at, 2) == "- " &&
          content == std::string(line.substr(0, at)).append(line.substr(at + 2)))
        return true;
    }
    return false;
  }
  std::size_t indent = 0;
  for (std::size_t i = 0; i < reading.code_points.size() && is_indent(reading.code_points[i]);
       ++i) {
    indent += reading.byte_lengths[i];
  }
  if (line.substr(indent, 2) != "- ") return content == line;
  return content == std::string(line.substr(0, indent)).append(line.substr(indent + 2));
}

// Which entries lie within `context` of a change, by a difference array over windows.
std::vector<bool> shown_entries(std::span<const LineChange> changes, std::uint32_t context) {
  const std::size_t count = changes.size();
  std::vector<std::int64_t> starts(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (changes[i].kind == ChangeKind::Unchanged) continue;
    const std::size_t first = i > context ? i - context : 0;
    const std::size_t end = count - i > context ? i + context + 1 : count;
    ++starts[first];
    --starts[end];
  }
  std::vector<bool> shown(count);
  std::int64_t open = 0;
  for (std::size_t i = 0; i < count; ++i) shown[i] = (open += starts[i]) > 0;
  return shown;
}

std::vector<std::string_view> split_at_line_feeds(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  pieces.push_back(text);
  return pieces;
}

char marker_of(ChangeKind kind) {
  return kind == ChangeKind::Unchanged ? ' ' : kind == ChangeKind::Removed ? '-' : '+';
}

// Walks the model of the body and the rendered lines side by side.
void check_body(std::span<const LineChange> changes, std::uint32_t context) {
  const std::string body = quillbar::diff::testing::render_body(changes, context);
  const std::vector<bool> shown = shown_entries(changes, context);
  const std::vector<std::string_view> out = split_at_line_feeds(body);
  std::size_t at = 0;
  bool hidden_before = false;
  bool any_shown = false;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (!shown[i]) {
      hidden_before = true;
      continue;
    }
    if (hidden_before)
      require(at < out.size() && out[at++] == GAP, "a gap line before a hidden run's end");
    require(at < out.size() && out[at].size() >= 2, "a line for every shown entry");
    const std::string_view rendered = out[at++];
    require(rendered[0] == marker_of(changes[i].kind) && rendered[1] == ' ', "marker and space");
    require(content_matches(changes[i].line, rendered.substr(2)), "content of the entry");
    hidden_before = false;
    any_shown = true;
  }
  if (!any_shown) {
    require(body.empty(), "nothing shown, empty body");
    return;
  }
  if (hidden_before)
    require(at < out.size() && out[at++] == GAP, "a gap line for hidden entries at the end");
  require(at == out.size(), "no line beyond the model");
}

// Kinds in any order for the lines of `lines`, chosen by the bytes of `kinds`.
std::vector<LineChange> free_entries(LineSpan lines, std::string_view kinds) {
  std::vector<LineChange> changes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto pick = kinds.empty() ? 0 : static_cast<unsigned char>(kinds[i % kinds.size()]) % 3;
    changes.push_back({static_cast<ChangeKind>(pick), lines[i]});
  }
  return changes;
}

std::size_t count_kind(std::span<const LineChange> changes, ChangeKind kind) {
  std::size_t count = 0;
  for (const LineChange& change : changes) count += change.kind == kind ? 1 : 0;
  return count;
}

// The whole comparison: the counts, the body, the closing line and the UTF-8 promise.
void check_snapshot(std::string_view old_text, std::string_view new_text, std::uint32_t context) {
  const quillbar::diff::SnapshotDiff result =
      quillbar::diff::snapshot_diff(old_text, new_text, context);
  if (old_text == new_text) {
    require(result.text.empty() && result.added == 0 && result.removed == 0 && !result.changed,
            "identical texts give the empty result");
    return;
  }
  require(result.changed, "differing texts are changed");
  const std::vector<Line> old_lines = quillbar::diff::split_lines(old_text);
  const std::vector<Line> new_lines = quillbar::diff::split_lines(new_text);
  const std::vector<LineChange> changes = quillbar::diff::testing::diff_lines(
      LineSpan(old_text, old_lines), LineSpan(new_text, new_lines));
  check_body(changes, context);
  require(result.added == count_kind(changes, ChangeKind::Added) &&
              result.removed == count_kind(changes, ChangeKind::Removed),
          "counts are those of the entries");
  const std::string closing =
      std::to_string(result.added) + " added, " + std::to_string(result.removed) + " removed";
  require(result.text == quillbar::diff::testing::render_body(changes, context) + "\n" + closing,
          "text is the body and the closing line");
  if (quillbar::fuzz::valid_utf8(old_text) && quillbar::fuzz::valid_utf8(new_text)) {
    require(quillbar::fuzz::valid_utf8(result.text), "valid UTF-8 in, valid UTF-8 out");
  }
}

}  // namespace

// Input: one byte (context choice; its top bit adds a check of free entries), then the old
// text, a NUL byte and the new text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > MAX_INPUT_BYTES) return 0;
  const std::uint32_t context = CONTEXTS[data[0] & 7];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = rest.find('\0');
  const std::string_view old_text = rest.substr(0, split);
  const std::string_view new_text =
      split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
  check_snapshot(old_text, new_text, context);
  if ((data[0] & 0x80) != 0) {
    const std::vector<Line> lines = quillbar::diff::split_lines(old_text);
    check_body(free_entries(LineSpan(old_text, lines), new_text), context);
  }
  return 0;
}
