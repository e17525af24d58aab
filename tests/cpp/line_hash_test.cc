// The line hashes: SipHash against the published test vectors, the word-at-a-time tail packing
// against packing byte by byte, and keys that differ from draw to draw and part to part.
#include "diff/line_hash.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace quillbar::diff {
namespace {

// Key 00 01 .. 0f and messages 00 01 .. (n - 1), from the algorithm's paper and reference code.
TEST(LineHash, SipHashMatchesPublishedVectors) {
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "vectors are LE";
  const LineHashKey key{0, 0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
  std::string message;
  for (int i = 0; i < 15; ++i) message.push_back(static_cast<char>(i));
  const auto vector = [&](std::size_t size) {
    return sip_hash<2, 4>(std::string_view(message).substr(0, size), key);
  };
  EXPECT_EQ(vector(0), 0x726fdb47dd0e0e31ull);
  EXPECT_EQ(vector(1), 0x74f839c593dc67fdull);
  EXPECT_EQ(vector(15), 0xa129ca6149be45e5ull);
}

// Every tail length, from lines shorter than a word and longer, with distinct byte values so
// that a byte read twice or put at the wrong place shows.
TEST(LineHash, TailPacksTheLastBytesInOrder) {
  std::string line;
  for (int i = 0; i < 24; ++i) line.push_back(static_cast<char>(0x81 + i * 5));
  for (std::size_t size = 0; size <= line.size(); ++size) {
    std::uint64_t expected = 0;
    for (std::size_t i = size - size % 8; i < size; ++i) {
      expected |= std::uint64_t{static_cast<unsigned char>(line[i])} << (8 * (i % 8));
    }
    EXPECT_EQ(line_hash_detail::load_tail(line.data(), size), expected) << "size " << size;
  }
}

TEST(LineHash, KeysDifferBetweenDraws) {
  const LineHashKey first = draw_line_hash_key();
  const LineHashKey second = draw_line_hash_key();
  EXPECT_FALSE(first.quick == second.quick && first.low == second.low && first.high == second.high);
  const LineHashKey& process = process_line_hash_key();
  EXPECT_NE(process.low | process.high, 0u);
  // The key for a failed random source fills every part, each with its own value.
  const LineHashKey fallback = fallback_line_hash_key();
  EXPECT_NE(fallback.quick, fallback.low);
  EXPECT_NE(fallback.low, fallback.high);
  EXPECT_NE(fallback.high, fallback.quick);
}

}  // namespace
}  // namespace quillbar::diff
