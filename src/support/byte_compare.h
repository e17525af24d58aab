// Where two byte ranges first differ, from the front or from the back. Equal bytes are skipped
// a block at a time with memcmp; from the front, the block holding the difference is then
// scanned a word at a time, so only one word is looked at byte by byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillbar::support {

// Bytes compared per memcmp call: large enough to run at memcmp's full speed, small enough
// that the scan of the one differing block stays short.
inline constexpr std::size_t COMPARE_BLOCK = 256;

// Index of the first byte where `a` and `b` differ, or `length` when their first `length`
// bytes are equal.
inline std::size_t first_difference(const char* a, const char* b, std::size_t length) noexcept {
  std::size_t index = 0;
  while (length - index >= COMPARE_BLOCK && std::memcmp(a + index, b + index, COMPARE_BLOCK) == 0) {
    index += COMPARE_BLOCK;
  }
  for (; index + sizeof(std::uint64_t) <= length; index += sizeof(std::uint64_t)) {
    std::uint64_t word_a = 0;
    std::uint64_t word_b = 0;
    std::memcpy(&word_a, a + index, sizeof word_a);
    std::memcpy(&word_b, b + index, sizeof word_b);
    if (word_a == word_b) continue;
    const std::uint64_t differing = word_a ^ word_b;
    // The first byte in memory is the word's lowest byte on little-endian machines.
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(differing)
                                                               : std::countl_zero(differing);
    return index + static_cast<std::size_t>(bit) / 8;
  }
  while (index < length && a[index] == b[index]) ++index;
  return index;
}

// Number of equal bytes, at most `limit`, that end the ranges ending at `a_end` and `b_end`.
inline std::size_t equal_suffix_length(const char* a_end, const char* b_end,
                                       std::size_t limit) noexcept {
  std::size_t length = 0;
  while (limit - length >= COMPARE_BLOCK &&
         std::memcmp(a_end - length - COMPARE_BLOCK, b_end - length - COMPARE_BLOCK,
                     COMPARE_BLOCK) == 0) {
    length += COMPARE_BLOCK;
  }
  while (length < limit && a_end[-1 - static_cast<std::ptrdiff_t>(length)] ==
                               b_end[-1 - static_cast<std::ptrdiff_t>(length)]) {
    ++length;
  }
  return length;
}

}  // namespace quillbar::support
