// Cutting a snapshot text into line records. Only the line feed byte ends a line; every other
// byte, carriage returns included, stays inside its line. No line bytes are copied.
#include "diff/split_lines.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/fatal.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLBAR_SPLIT_SSE2 1
#endif

namespace quillbar::diff {

namespace {

// Ends the process unless text[begin, end) is a piece of a text whose every offset and length
// fits the 32 bits of a record; checked before any byte is read.
void check_piece(std::string_view text, std::size_t begin, std::size_t end) {
  support::check_invariant(text.size() <= MAX_TEXT_BYTES, "text of 4 GiB or more to cut");
  support::check_invariant(begin <= end && end <= text.size(), "piece outside its text");
}

#if QUILLBAR_SPLIT_SSE2

// Bytes looked at per step: four 16-byte vectors, one bit each in a 64-bit mask.
constexpr std::size_t BLOCK_BYTES = 64;
// Vector steps whose per-byte counts fit a byte: each adds at most 1 to every lane.
constexpr std::size_t STEPS_PER_SUM = 255;

__m128i load_vector(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// One bit per line feed among the 64 bytes at `bytes`, bit k for byte k.
std::uint64_t feed_mask(const char* bytes) {
  const __m128i feeds = _mm_set1_epi8('\n');
  std::uint64_t mask = 0;
  for (std::size_t part = 0; part < BLOCK_BYTES / 16; ++part) {
    const __m128i equal = _mm_cmpeq_epi8(load_vector(bytes + 16 * part), feeds);
    mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(equal)))
            << (16 * part);
  }
  return mask;
}

// Counts line feeds 16 bytes at a time, stopping once `limit` are found, and returns at most
// `limit`: a match is -1 in its lane, so subtracting matches counts per lane, and the lanes
// are summed before any of them could pass 255.
std::size_t count_line_feeds_upto(std::string_view text, std::size_t limit) {
  const __m128i feeds = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  std::size_t count = 0;
  std::size_t offset = 0;
  while (offset + 16 <= text.size() && count < limit) {
    __m128i lanes = zero;
    for (std::size_t step = 0; step < STEPS_PER_SUM && offset + 16 <= text.size();
         ++step, offset += 16) {
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(load_vector(text.data() + offset), feeds));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);  // two 64-bit halves
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  for (; offset < text.size() && count < limit; ++offset) count += text[offset] == '\n' ? 1 : 0;
  return std::min(count, limit);
}

// Appends the lines of text[begin, end) that end in a line feed, scanning 64 bytes per step
// and taking each feed from the step's bit mask; returns where the piece after the last feed
// starts.
std::size_t cut_lines(std::string_view text, std::size_t begin, std::size_t end,
                      std::vector<Line>& lines) {
  const char* const data = text.data();
  std::size_t start = begin;
  std::size_t offset = begin;
  for (; offset + BLOCK_BYTES <= end; offset += BLOCK_BYTES) {
    for (std::uint64_t mask = feed_mask(data + offset); mask != 0; mask &= mask - 1) {
      const std::size_t feed = offset + static_cast<std::size_t>(std::countr_zero(mask));
      lines.push_back(line_between(start, feed));
      start = feed + 1;
    }
  }
  for (; offset < end; ++offset) {
    if (data[offset] != '\n') continue;
    lines.push_back(line_between(start, offset));
    start = offset + 1;
  }
  return start;
}

#else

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

// Counts line feeds eight bytes at a time, without a branch per feed, stopping once `limit`
// are found; returns at most `limit`.
std::size_t count_line_feeds_upto(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  std::size_t offset = 0;
  for (; offset + WORD_BYTES <= text.size() && count < limit; offset += WORD_BYTES) {
    // One marked byte per feed: moved to the low bit of its byte, the marks add up.
    const std::uint64_t ones = feed_bits(load_word(text.data() + offset)) >> 7;
    count += static_cast<std::size_t>((ones * 0x0101010101010101ull) >> 56);
  }
  for (; offset < text.size() && count < limit; ++offset) count += text[offset] == '\n' ? 1 : 0;
  return std::min(count, limit);
}

// Appends the lines of text[begin, end) that end in a line feed, found with memchr, whose
// vector loop is what portable code has; returns where the piece after the last feed starts.
std::size_t cut_lines(std::string_view text, std::size_t begin, std::size_t end,
                      std::vector<Line>& lines) {
  const char* const data = text.data();
  std::size_t start = begin;
  for (;;) {
    const void* found = std::memchr(data + start, '\n', end - start);
    if (found == nullptr) return start;
    const auto feed = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    lines.push_back(line_between(start, feed));
    start = feed + 1;
  }
}

#endif

}  // namespace

std::size_t count_lines_upto(std::string_view text, std::size_t limit) {
  if (limit == 0) return 0;
  return 1 + count_line_feeds_upto(text, limit - 1);
}

std::vector<Line> split_lines(std::string_view text) {
  return split_lines(text, 0, text.size());
}

std::vector<Line> split_lines(std::string_view text, std::size_t begin, std::size_t end) {
  check_piece(text, begin, end);
  const std::string_view piece = text.substr(begin, end - begin);
  return split_lines(text, begin, end, count_line_feeds_upto(piece, piece.size()) + 1);
}

std::vector<Line> split_lines(std::string_view text, std::size_t begin, std::size_t end,
                              std::size_t line_count) {
  check_piece(text, begin, end);
  std::vector<Line> lines;
  if (begin == end) return lines;
  lines.reserve(line_count);
  const std::size_t start = cut_lines(text, begin, end, lines);
  // The piece after the last line feed is a line too, empty when the piece ends with one.
  lines.push_back(line_between(start, end));
  return lines;
}

}  // namespace quillbar::diff
