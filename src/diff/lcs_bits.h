// The bit-parallel LCS row step and a set-bit count that both row-based parts of the engine
// use: the exact table (table_bits.cc) and the row sweeps that find Myers split points
// (row_reaches.cc). A row holds one bit per column; a clear bit marks a column where the LCS
// length grows by one from the column before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillbar::diff {

// One step of the bit-parallel LCS recurrence over `words` words: `row` with the match mask
// `matches` of the next line gives `target`. A match under a set bit starts a carry that clears
// the bit and runs to the next clear bit, which moves that increment to the matched column.
// `carry` goes in at the first word and comes out of the last, so that a row can be stepped
// in pieces; bits above the last column stay set and so never read as increments.
// `on_word(word, carry)` sees the carry into each word before the word is stepped.
template <typename OnWord>
inline void lcs_row_step(const std::uint64_t* row, const std::uint64_t* matches,
                         std::uint64_t* target, std::size_t words, std::uint64_t& carry,
                         OnWord on_word) {
  for (std::size_t word = 0; word < words; ++word) {
    on_word(word, carry);
    const std::uint64_t previous = row[word];
    const std::uint64_t partial = previous + (previous & matches[word]);
    const std::uint64_t sum = partial + carry;
    carry = static_cast<std::uint64_t>((partial < previous) | (sum < partial));
    target[word] = sum | (previous & ~matches[word]);
  }
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Four words of the step at once. The sum's carry runs from word to word, a chain that the
// loop above spends an add, two compares and an or on per word; here it stays in the flags
// through four add-with-carry instructions, and previous + (previous & matches) + carry, which
// overflows at most once, is one of them.
inline std::uint64_t lcs_step_four(const std::uint64_t* row, const std::uint64_t* matches,
                                   std::uint64_t* target, std::uint64_t carry) {
  const std::uint64_t p0 = row[0], p1 = row[1], p2 = row[2], p3 = row[3];
  const std::uint64_t m0 = matches[0], m1 = matches[1], m2 = matches[2], m3 = matches[3];
  std::uint64_t s0 = p0, s1 = p1, s2 = p2, s3 = p3;
  unsigned char bit = static_cast<unsigned char>(carry);
  asm("addb $0xff, %[bit]\n\t"  // the carry flag is set when bit is 1
      "adcq %[a0], %[s0]\n\t"
      "adcq %[a1], %[s1]\n\t"
      "adcq %[a2], %[s2]\n\t"
      "adcq %[a3], %[s3]\n\t"
      "setc %[bit]"
      : [s0] "+r"(s0), [s1] "+r"(s1), [s2] "+r"(s2), [s3] "+r"(s3), [bit] "+q"(bit)
      : [a0] "r"(p0 & m0), [a1] "r"(p1 & m1), [a2] "r"(p2 & m2), [a3] "r"(p3 & m3)
      : "cc");
  target[0] = s0 | (p0 & ~m0);
  target[1] = s1 | (p1 & ~m1);
  target[2] = s2 | (p2 & ~m2);
  target[3] = s3 | (p3 & ~m3);
  return bit;
}
#define QUILLBAR_LCS_STEP_FOUR 1
#endif

// The words of a block of lcs_row_step_by_blocks.
inline constexpr std::size_t kStepBlockWords = 4;

// As lcs_row_step, a block of kStepBlockWords words at a time (the last may be shorter), with
// `on_block(block, carry)` seeing the carry into each block before it is stepped: the carry
// into a word says how L changes from one row to the next there, which is what a caller that
// keeps L along a row needs, and between blocks it costs the four-word step nothing.
template <typename OnBlock>
inline void lcs_row_step_by_blocks(const std::uint64_t* row, const std::uint64_t* matches,
                                   std::uint64_t* target, std::size_t words, std::uint64_t& carry,
                                   OnBlock on_block) {
  std::size_t word = 0;
  std::size_t block = 0;
  for (; word + kStepBlockWords <= words; word += kStepBlockWords, ++block) {
    on_block(block, carry);
#ifdef QUILLBAR_LCS_STEP_FOUR
    carry = lcs_step_four(row + word, matches + word, target + word, carry);
#else
    lcs_row_step(row + word, matches + word, target + word, kStepBlockWords, carry,
                 [](std::size_t, std::uint64_t) {});
#endif
  }
  if (word < words) {
    on_block(block, carry);
    lcs_row_step(row + word, matches + word, target + word, words - word, carry,
                 [](std::size_t, std::uint64_t) {});
  }
}

// The step by blocks without a hook: what the length pass and most rows of a sweep use.
inline void lcs_row_step(const std::uint64_t* row, const std::uint64_t* matches,
                         std::uint64_t* target, std::size_t words, std::uint64_t& carry) {
  lcs_row_step_by_blocks(row, matches, target, words, carry, [](std::size_t, std::uint64_t) {});
}

// Set bits per byte of `word`, each byte holding its own count (0 to 8). Portable builds have
// no population count instruction, and std::popcount then calls a library routine per word.
inline std::uint64_t byte_counts(std::uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555ull;
  word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
  return (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Full;
}

// Adds up the eight byte counts of `counts`, each below 256: pairs of bytes first become
// 16-bit lanes, whose sum of at most 8 * 255 the multiplication gathers in the top lane.
inline std::size_t sum_bytes(std::uint64_t counts) {
  const std::uint64_t lanes =
      (counts & 0x00FF00FF00FF00FFull) + ((counts >> 8) & 0x00FF00FF00FF00FFull);
  return static_cast<std::size_t>((lanes * 0x0001000100010001ull) >> 48);
}

inline std::size_t count_set_bits_of(std::uint64_t word) {
  return sum_bytes(byte_counts(word));
}

}  // namespace quillbar::diff
