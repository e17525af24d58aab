// Rendering of a diff's runs: changed entries with `context` unchanged entries around each, one
// "…" gap line per hidden run, and a closing count line. A "- " list marker right after a line's
// indent is dropped from the rendered content; nothing else is. The cost follows the shown
// entries and the number of runs, never the hidden lines.
#include "diff/render.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "support/fatal.h"

namespace quillbar::diff {

namespace {

// U+2026 HORIZONTAL ELLIPSIS in UTF-8: the line that stands for a run of hidden entries.
constexpr std::string_view GAP_LINE = "\xE2\x80\xA6";
// Most decimal digits of a 32-bit count (10).
constexpr std::size_t COUNT_DIGITS = std::numeric_limits<std::uint32_t>::digits10 + 1;
// Room for the closing line: a line feed, two counts and the two literals " added, " and
// " removed".
constexpr std::size_t CLOSING_LINE_ROOM = 1 + COUNT_DIGITS + 8 + COUNT_DIGITS + 8;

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

std::size_t indent_length(std::string_view line) {
  std::size_t length = 0;
  while (length < line.size()) {
    // Source text indents with ASCII spaces and tabs; those skip the decoding below.
    const unsigned char lead = byte_at(line, length);
    if (lead == ' ' || lead == '\t') {
      ++length;
      continue;
    }
    if (lead < 0x80 && lead != '\n' && lead != '\v' && lead != '\f' && lead != '\r') break;
    const std::size_t char_length = indent_char_length(line.substr(length));
    if (char_length == 0) break;
    length += char_length;
  }
  return length;
}

// Copies `bytes` to `out` and returns the end of the copy.
char* write_bytes(std::string_view bytes, char* out) {
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}

// Writes the content of a line: the line itself, or, when "- " follows the indent, the
// indent and the rest after those two bytes.
char* write_content(std::string_view line, char* out) {
  const std::size_t indent = indent_length(line);
  const std::string_view rest = line.substr(indent);
  if (rest.size() >= 2 && rest[0] == '-' && rest[1] == ' ') {
    return write_bytes(rest.substr(2), write_bytes(line.substr(0, indent), out));
  }
  return write_bytes(line, out);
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

// Marks a run that no changed entry follows.
constexpr std::uint64_t NO_CHANGE = std::numeric_limits<std::uint64_t>::max();

// A list of runs with what the shown-entry pass needs of it, computed once for the two passes
// that size and write the body. Entries are numbered across the runs in order.
struct RunIndex {
  std::span<const ChangeRun> runs;
  // Per run, the index of the first changed entry after it, or NO_CHANGE.
  std::vector<std::uint64_t> next_change;
  std::uint64_t entries = 0;
};

RunIndex index_runs(std::span<const ChangeRun> runs) {
  RunIndex index{runs, std::vector<std::uint64_t>(runs.size(), NO_CHANGE), 0};
  for (const ChangeRun& run : runs) index.entries += run.lines.size();
  std::uint64_t end = index.entries;
  std::uint64_t nearest = NO_CHANGE;
  for (std::size_t r = runs.size(); r-- > 0;) {
    index.next_change[r] = nearest;
    end -= runs[r].lines.size();
    if (runs[r].kind != ChangeKind::Unchanged) nearest = end;
  }
  return index;
}

// Calls visit(index, kind, line) for every shown entry in order: every changed entry, and
// the unchanged entries within `context` of the nearest change before or after them. An
// unchanged run shows a head after a change and a tail before one, which may meet; its
// hidden middle is never touched, so the cost follows the shown entries and the runs.
template <typename Visit>
void for_each_shown(const RunIndex& index, std::uint64_t context, Visit&& visit) {
  const std::span<const ChangeRun> runs = index.runs;
  const std::span<const std::uint64_t> next = index.next_change;
  std::uint64_t start = 0;           // index of the run's first entry
  std::uint64_t head_end_bound = 0;  // last change before the run + context + 1
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const ChangeRun& run = runs[r];
    const std::uint64_t length = run.lines.size();
    if (run.kind != ChangeKind::Unchanged) {
      for (std::uint64_t k = 0; k < length; ++k) visit(start + k, run.kind, run.lines[k]);
      head_end_bound = start + length + context;  // (start + length - 1) + context + 1
    } else {
      const std::uint64_t head =
          std::min(length, head_end_bound > start ? head_end_bound - start : 0);
      std::uint64_t tail = length;
      if (next[r] != NO_CHANGE) tail = next[r] - start <= context ? 0 : next[r] - start - context;
      for (std::uint64_t k = 0; k < head; ++k) visit(start + k, run.kind, run.lines[k]);
      for (std::uint64_t k = std::max(head, tail); k < length; ++k)
        visit(start + k, run.kind, run.lines[k]);
    }
    start += length;
  }
}

// An upper bound of the body's length: content never exceeds its line, and there is at most
// one gap line more than there are shown entries.
std::size_t body_size_bound(const RunIndex& index, std::uint64_t context) {
  std::size_t shown_count = 0;
  std::size_t bytes = 0;
  for_each_shown(index, context, [&](std::uint64_t, ChangeKind, std::string_view line) {
    ++shown_count;
    bytes += 3 + line.size();  // separator, marker, space, line
  });
  return bytes + (shown_count + 1) * (1 + GAP_LINE.size());
}

// Writes the shown entries, a gap line before each one that follows hidden entries and a
// last gap line when hidden entries end the list, to `out`, which holds at least
// body_size_bound bytes; returns the end of the body. Lines are separated by single line
// feeds. `hidden` tells of hidden entries that were left out of the list at its ends.
char* write_body(const RunIndex& index, std::uint64_t context, const HiddenEnds& hidden,
                 char* out) {
  bool any_shown = false;
  std::uint64_t last_shown = 0;
  for_each_shown(index, context, [&](std::uint64_t i, ChangeKind kind, std::string_view line) {
    if (any_shown) *out++ = '\n';
    if (any_shown ? i - last_shown >= 2 : i > 0 || hidden.before) {
      out = write_bytes(GAP_LINE, out);
      *out++ = '\n';
    }
    *out++ = marker_of(kind);
    *out++ = ' ';
    out = write_content(line, out);
    any_shown = true;
    last_shown = i;
  });
  if (any_shown && (last_shown + 1 < index.entries || hidden.after)) {
    *out++ = '\n';
    out = write_bytes(GAP_LINE, out);
  }
  return out;
}

// Writes the closing count line, with the line feed that ends the body before it, to `out`,
// which holds at least CLOSING_LINE_ROOM bytes; returns its end.
char* write_closing_line(std::uint32_t added, std::uint32_t removed, char* out) {
  *out++ = '\n';
  out = std::to_chars(out, out + COUNT_DIGITS, added).ptr;
  out = write_bytes(" added, ", out);
  out = std::to_chars(out, out + COUNT_DIGITS, removed).ptr;
  return write_bytes(" removed", out);
}

}  // namespace

// The body and its closing count line, written into one buffer sized from their bound and
// cut to the bytes written.
std::string render_text(std::span<const ChangeRun> runs, std::uint64_t context,
                        const HiddenEnds& hidden, std::uint32_t added, std::uint32_t removed) {
  const RunIndex index = index_runs(runs);
  std::string text(body_size_bound(index, context) + CLOSING_LINE_ROOM, '\0');
  char* const begin = text.data();
  char* end = write_body(index, context, hidden, begin);
  end = write_closing_line(added, removed, end);
  text.resize(static_cast<std::size_t>(end - begin));
  return text;
}

}  // namespace quillbar::diff
