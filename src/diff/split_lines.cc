// Cutting a snapshot text into line views. Only the line feed byte ends a line; every other
// byte, carriage returns included, stays inside its line. No line bytes are copied.
#include "diff/split_lines.h"

#include <cstddef>
#include <cstring>

namespace quillbar::diff {

namespace {

// Counts line feeds with memchr, which scans far faster than a byte loop on long lines.
std::size_t count_line_feeds(std::string_view text) {
  std::size_t count = 0;
  const char* cursor = text.data();
  const char* const end = text.data() + text.size();
  while (cursor < end) {
    const void* found = std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor));
    if (found == nullptr) break;
    ++count;
    cursor = static_cast<const char*>(found) + 1;
  }
  return count;
}

}  // namespace

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  if (text.empty()) return lines;
  lines.reserve(count_line_feeds(text) + 1);
  const char* start = text.data();
  const char* const end = text.data() + text.size();
  for (;;) {
    const void* found = std::memchr(start, '\n', static_cast<std::size_t>(end - start));
    if (found == nullptr) break;
    const char* const line_end = static_cast<const char*>(found);
    lines.emplace_back(start, static_cast<std::size_t>(line_end - start));
    start = line_end + 1;
  }
  // The piece after the last line feed is a line too, empty when the text ends with one.
  lines.emplace_back(start, static_cast<std::size_t>(end - start));
  return lines;
}

}  // namespace quillbar::diff
