// Comparing two snapshots and rendering the result: changed entries with `context` unchanged
// entries around each, one "…" gap line per hidden run, and a closing count line. A "- " list
// marker right after a line's indent is dropped from the rendered content; nothing else is.
#include "diff/snapshot_diff.h"

#include <charconv>
#include <limits>
#include <vector>

#include "diff/line_diff.h"
#include "diff/split_lines.h"
#include "support/fatal.h"

namespace quillbar::diff {

namespace {

// U+2026 HORIZONTAL ELLIPSIS in UTF-8: the line that stands for a run of hidden entries.
constexpr std::string_view GAP_LINE = "\xE2\x80\xA6";
// Room for the closing line: a line feed, two 32-bit decimals (10 digits each) and the two
// literals " added, " and " removed".
constexpr std::size_t CLOSING_LINE_ROOM = 1 + 10 + 8 + 10 + 8;

unsigned char byte_at(std::string_view text, std::size_t index) {
  return static_cast<unsigned char>(text[index]);
}

// The Unicode spaces that count as indent besides the ASCII blanks.
bool is_unicode_indent(char32_t code_point) {
  return code_point == 0x00A0 || code_point == 0x1680 ||
         (code_point >= 0x2000 && code_point <= 0x200A) || code_point == 0x2028 ||
         code_point == 0x2029 || code_point == 0x202F || code_point == 0x205F ||
         code_point == 0x3000 || code_point == 0xFEFF;
}

bool is_continuation(std::string_view text, std::size_t index) {
  return (byte_at(text, index) & 0xC0) == 0x80;
}

// Byte length of the indent character that starts `rest`, or 0 when it starts with none.
// Every Unicode indent character has a two- or three-byte encoding, so longer ones are
// never decoded.
std::size_t indent_char_length(std::string_view rest) {
  const unsigned char lead = byte_at(rest, 0);
  if ((lead >= 0x09 && lead <= 0x0D) || lead == 0x20) return 1;
  if ((lead & 0xE0) == 0xC0 && rest.size() >= 2 && is_continuation(rest, 1)) {
    const char32_t code_point = (char32_t{lead} & 0x1F) << 6 | (char32_t{byte_at(rest, 1)} & 0x3F);
    return is_unicode_indent(code_point) ? 2 : 0;
  }
  if ((lead & 0xF0) == 0xE0 && rest.size() >= 3 && is_continuation(rest, 1) &&
      is_continuation(rest, 2)) {
    const char32_t code_point = (char32_t{lead} & 0x0F) << 12 |
                                (char32_t{byte_at(rest, 1)} & 0x3F) << 6 |
                                (char32_t{byte_at(rest, 2)} & 0x3F);
    return is_unicode_indent(code_point) ? 3 : 0;
  }
  return 0;
}

std::size_t indent_length(Line line) {
  std::size_t length = 0;
  while (length < line.size()) {
    const std::size_t char_length = indent_char_length(line.substr(length));
    if (char_length == 0) break;
    length += char_length;
  }
  return length;
}

// Appends the content of a line: the line itself, or, when "- " follows the indent, the
// indent and the rest after those two bytes.
void append_content(Line line, std::string& out) {
  const std::size_t indent = indent_length(line);
  const Line rest = line.substr(indent);
  if (rest.size() >= 2 && rest[0] == '-' && rest[1] == ' ') {
    out.append(line.substr(0, indent));
    out.append(rest.substr(2));
  } else {
    out.append(line);
  }
}

char marker_of(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Unchanged:
      return ' ';
    case ChangeKind::Removed:
      return '-';
    case ChangeKind::Added:
      return '+';
  }
  support::fatal("unknown change kind");
}

// Flags the entries within `context` of a change. Rather than filling a window per change,
// one pass forward keeps the nearest change at or before each entry and one pass backward
// the nearest at or after it; distances are differences, so nothing can overflow.
std::vector<std::uint8_t> mark_shown(std::span<const LineChange> changes, std::uint32_t context) {
  const std::size_t count = changes.size();
  std::vector<std::uint8_t> shown(count, 0);
  bool seen = false;
  std::size_t nearest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (changes[i].kind != ChangeKind::Unchanged) {
      seen = true;
      nearest = i;
    }
    if (seen && i - nearest <= context) shown[i] = 1;
  }
  seen = false;
  for (std::size_t i = count; i-- > 0;) {
    if (changes[i].kind != ChangeKind::Unchanged) {
      seen = true;
      nearest = i;
    }
    if (seen && nearest - i <= context) shown[i] = 1;
  }
  return shown;
}

// An upper bound of the body's length: content never exceeds its line, and there is at most
// one gap line more than there are shown entries.
std::size_t body_size_bound(std::span<const LineChange> changes,
                            std::span<const std::uint8_t> shown) {
  std::size_t shown_count = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (shown[i] == 0) continue;
    ++shown_count;
    bytes += 3 + changes[i].line.size();  // separator, marker, space, line
  }
  return bytes + (shown_count + 1) * (1 + GAP_LINE.size());
}

// Appends the shown entries, a gap line before each one that follows hidden entries and a
// last gap line when hidden entries end the list. Lines are separated by single line feeds.
void append_body(std::span<const LineChange> changes, std::span<const std::uint8_t> shown,
                 std::string& out) {
  bool any_shown = false;
  std::size_t last_shown = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (shown[i] == 0) continue;
    if (any_shown) out.push_back('\n');
    if (any_shown ? i - last_shown >= 2 : i > 0) out.append(GAP_LINE).push_back('\n');
    out.push_back(marker_of(changes[i].kind));
    out.push_back(' ');
    append_content(changes[i].line, out);
    any_shown = true;
    last_shown = i;
  }
  if (any_shown && last_shown + 1 < changes.size()) out.append("\n").append(GAP_LINE);
}

void append_decimal(std::uint32_t value, std::string& out) {
  char digits[std::numeric_limits<std::uint32_t>::digits10 + 1];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, written.ptr);
}

std::uint32_t count_kind(std::span<const LineChange> changes, ChangeKind kind) {
  std::size_t count = 0;
  for (const LineChange& change : changes) count += change.kind == kind ? 1 : 0;
  support::check_invariant(count <= std::numeric_limits<std::uint32_t>::max(),
                           "line count beyond 32 bits");
  return static_cast<std::uint32_t>(count);
}

}  // namespace

SnapshotDiff snapshot_diff(std::string_view old_text, std::string_view new_text,
                           std::uint32_t context_lines) {
  SnapshotDiff result;
  // Equal length first, then the bytes: identical texts never reach the line cutter.
  if (old_text == new_text) return result;
  const std::vector<Line> old_lines = split_lines(old_text);
  const std::vector<Line> new_lines = split_lines(new_text);
  const std::vector<LineChange> changes = diff_lines(old_lines, new_lines);
  result.added = count_kind(changes, ChangeKind::Added);
  result.removed = count_kind(changes, ChangeKind::Removed);
  const std::vector<std::uint8_t> shown = mark_shown(changes, context_lines);
  result.text.reserve(body_size_bound(changes, shown) + CLOSING_LINE_ROOM);
  append_body(changes, shown, result.text);
  result.text.push_back('\n');
  append_decimal(result.added, result.text);
  result.text.append(" added, ");
  append_decimal(result.removed, result.text);
  result.text.append(" removed");
  result.changed = true;
  return result;
}

std::string render_body(std::span<const LineChange> changes, std::uint32_t context_lines) {
  const std::vector<std::uint8_t> shown = mark_shown(changes, context_lines);
  std::string body;
  body.reserve(body_size_bound(changes, shown));
  append_body(changes, shown, body);
  return body;
}

}  // namespace quillbar::diff
