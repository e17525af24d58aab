// Byte-level search for the common lines at both ends of two texts. Equal bytes are skipped a
// block at a time with memcmp; only the block holding the first difference is scanned byte by
// byte, and line boundaries are looked up around that one place.
#include "diff/common_ends.h"

#include <algorithm>
#include <cstring>

#include "diff/split_lines.h"

namespace quillbar::diff {

namespace {

// Bytes compared per memcmp call: large enough to run at memcmp's full speed, small enough
// that the byte scan of the one differing block stays short.
constexpr std::size_t COMPARE_BLOCK = 256;

// Length of the common leading bytes of two byte ranges of `limit` bytes each.
std::size_t equal_leading_bytes(const char* first, const char* second, std::size_t limit) {
  std::size_t length = 0;
  while (limit - length >= COMPARE_BLOCK &&
         std::memcmp(first + length, second + length, COMPARE_BLOCK) == 0) {
    length += COMPARE_BLOCK;
  }
  while (length < limit && first[length] == second[length]) ++length;
  return length;
}

// Length of the common trailing bytes of the ranges ending at `first_end` and `second_end`,
// at most `limit`.
std::size_t equal_trailing_bytes(const char* first_end, const char* second_end, std::size_t limit) {
  std::size_t length = 0;
  while (limit - length >= COMPARE_BLOCK &&
         std::memcmp(first_end - length - COMPARE_BLOCK, second_end - length - COMPARE_BLOCK,
                     COMPARE_BLOCK) == 0) {
    length += COMPARE_BLOCK;
  }
  while (length < limit && first_end[-1 - static_cast<std::ptrdiff_t>(length)] ==
                               second_end[-1 - static_cast<std::ptrdiff_t>(length)]) {
    ++length;
  }
  return length;
}

bool is_line_start(std::string_view text, std::size_t offset) {
  return offset == 0 || text[offset - 1] == '\n';
}

}  // namespace

std::size_t common_prefix_start(std::string_view old_text, std::string_view new_text) {
  const std::size_t first_difference = equal_leading_bytes(
      old_text.data(), new_text.data(), std::min(old_text.size(), new_text.size()));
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
  const std::size_t equal = equal_trailing_bytes(old_text.data() + old_text.size(),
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
