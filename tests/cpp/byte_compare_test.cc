// The shared byte comparison: a single planted difference is found at every position of ranges
// around the word and block sizes, from the front and from the back, and equal ranges report
// their whole length.
#include "support/byte_compare.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace quillbar::support {
namespace {

constexpr std::size_t kLengths[] = {0, 1, 7, 8, 9, 255, 256, 257, 600};

std::string pattern(std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

TEST(ByteCompare, FindsEveryPlantedDifference) {
  for (const std::size_t length : kLengths) {
    const std::string base = pattern(length);
    EXPECT_EQ(first_difference(base.data(), base.data(), length), length);
    EXPECT_EQ(equal_suffix_length(base.data() + length, base.data() + length, length), length);
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = base;
      other[at] = static_cast<char>(other[at] ^ 0x80);  // differs in the high bit only
      EXPECT_EQ(first_difference(base.data(), other.data(), length), at) << length << " " << at;
      EXPECT_EQ(equal_suffix_length(base.data() + length, other.data() + length, length),
                length - 1 - at)
          << length << " " << at;
    }
  }
}

TEST(ByteCompare, StopsAtTheLimit) {
  const std::string base = pattern(300);
  std::string other = base;
  other[0] = 'X';
  other[299] = 'X';
  EXPECT_EQ(first_difference(base.data() + 1, other.data() + 1, 298), 298u);
  EXPECT_EQ(equal_suffix_length(base.data() + 299, other.data() + 299, 298), 298u);
}

}  // namespace
}  // namespace quillbar::support
