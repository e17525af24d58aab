// Byte-level search for the common lines at both ends of two texts: the first and the last
// differing byte are found with the shared byte comparison, and line boundaries are looked up
// around those places only.
#include "diff/common_ends.h"

#include <algorithm>

#include "diff/split_lines.h"
#include "support/byte_compare.h"

namespace quillbar::diff {

namespace {

bool is_line_start(std::string_view text, std::size_t offset) {
  return offset == 0 || text[offset - 1] == '\n';
}

}  // namespace

std::size_t first_differing_byte(std::string_view old_text, std::string_view new_text) {
  return support::first_difference(old_text.data(), new_text.data(),
                                   std::min(old_text.size(), new_text.size()));
}

std::size_t common_prefix_start(std::string_view old_text, std::size_t first_difference) {
  // The bytes before the difference are equal, so the last line feed among them ends the
  // last common line in both texts alike.
  const std::size_t last_feed = old_text.substr(0, first_difference).rfind('\n');
  return last_feed == std::string_view::npos ? 0 : last_feed + 1;
}

std::string_view line_at(std::string_view text, std::size_t start) {
  const std::string_view rest = text.substr(start);
  return rest.substr(0, rest.find('\n'));
}

std::optional<std::size_t> common_suffix_bytes(std::string_view old_text, std::string_view new_text,
                                               std::size_t start) {
  const std::size_t limit = std::min(old_text.size(), new_text.size()) - start;
  const std::size_t equal = support::equal_suffix_length(old_text.data() + old_text.size(),
                                                         new_text.data() + new_text.size(), limit);
  if (is_line_start(old_text, old_text.size() - equal) &&
      is_line_start(new_text, new_text.size() - equal)) {
    return equal;
  }
  // Otherwise the run starts after the first line feed inside the equal bytes, which sits at
  // the same distance from the end of both texts.
  const std::size_t feed = old_text.find('\n', old_text.size() - equal);
  if (feed == std::string_view::npos) return std::nullopt;
  return old_text.size() - feed - 1;
}

std::size_t count_lines_capped(std::string_view text, std::size_t start, std::size_t cap) {
  return count_lines_upto(text.substr(start), cap + 1);
}

}  // namespace quillbar::diff
