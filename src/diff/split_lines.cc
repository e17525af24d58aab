// Cutting a snapshot text into line views. Only the line feed byte ends a line; every other
// byte, carriage returns included, stays inside its line. No line bytes are copied.
#include "diff/split_lines.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillbar::diff {

namespace {

constexpr std::size_t WORD_BYTES = 8;
// The line feed byte in every byte of a word, and the low seven bits of every byte.
constexpr std::uint64_t FEEDS = 0x0A0A0A0A0A0A0A0Aull;
constexpr std::uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;

std::uint64_t load_word(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, WORD_BYTES);
  return word;
}

// The top bit of exactly those bytes of `word` that are line feeds. Adding LOW_SEVEN to the
// low bits cannot carry out of a byte, so no byte disturbs its neighbours.
std::uint64_t feed_bits(std::uint64_t word) {
  const std::uint64_t zero_where_feed = word ^ FEEDS;
  return ~(((zero_where_feed & LOW_SEVEN) + LOW_SEVEN) | zero_where_feed | LOW_SEVEN);
}

// Counts line feeds eight bytes at a time, without a branch per feed: measured faster than
// counting memchr calls on source text, whose lines are a few dozen bytes.
std::size_t count_line_feeds(std::string_view text) {
  std::size_t count = 0;
  std::size_t offset = 0;
  for (; offset + WORD_BYTES <= text.size(); offset += WORD_BYTES) {
    // One marked byte per feed: moved to the low bit of its byte, the marks add up.
    const std::uint64_t ones = feed_bits(load_word(text.data() + offset)) >> 7;
    count += static_cast<std::size_t>((ones * 0x0101010101010101ull) >> 56);
  }
  for (; offset < text.size(); ++offset) count += text[offset] == '\n' ? 1 : 0;
  return count;
}

}  // namespace

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  if (text.empty()) return lines;
  lines.reserve(count_line_feeds(text) + 1);
  // memchr per line beats a word-at-a-time cut here: its vector loop finds each feed faster
  // than the cut could walk the bits of the words in between.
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
