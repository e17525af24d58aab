// Tests of utf16_less, ListedPaths::sort and the storage of listed paths: a table of the cases
// where UTF-16 order and UTF-8 byte order meet or part, seeded random checks against comparing
// real UTF-16 strings, and paths read back across storage blocks and moves.
#include "listing/utf16_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "listing/walk.h"
#include "support/utf8.h"

namespace quillbar::listing {
namespace {

struct OrderCase {
  std::string_view label;
  std::string_view a;
  std::string_view b;
  bool a_first;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const OrderCase& test, std::ostream* out) {
  *out << test.label;
}

class Utf16Less : public testing::TestWithParam<OrderCase> {};

const OrderCase ORDER_CASES[] = {
    {"equal", "same", "same", false},
    {"both_empty", "", "", false},
    {"empty_first", "", "a", true},
    {"prefix_first", "abc", "abcd", true},
    {"long_prefix_first", "0123456789abcdef", "0123456789abcdefg", true},
    {"capitals_before_small", "B.txt", "a.txt", true},
    {"dot_before_backslash", "a.txt", "a\\b.txt", true},
    {"backslash_before_underscore", "a\\b.txt", "a_b.txt", true},
    {"underscore_before_small", "a_b.txt", "ab.txt", true},
    {"two_byte_after_ascii", "z", "\u00E9", true},
    {"continuation_byte_decides", "\u00E9", "\u00EA", true},
    {"below_surrogates_before_supplementary", "\uD7FF", "\U00010000", true},
    {"supplementary_before_fullwidth", "x\U0001F600", "x\uFF21", true},
    {"supplementary_before_e000", "\U0010FFFF", "\uE000", true},
    {"supplementary_before_ffff", "\U00010000", "\uFFFF", true},
    {"supplementary_before_f000", "\U00010000", "\uF000", true},
    {"low_surrogate_decides", "\U0001F600", "\U0001F601", true},
    {"high_surrogate_decides", "\U0001FFFF", "\U00020000", true},
    {"e000_before_f000", "\uE000", "\uF000", true},
    {"swap_after_a_long_prefix", "common/prefix/\U0001F600", "common/prefix/\uFF21", true},
    {"supplementary_prefix_first", "\U0001F600", "\U0001F600a", true},
};

TEST_P(Utf16Less, OrdersBothWays) {
  const OrderCase& test = GetParam();
  EXPECT_EQ(utf16_less(test.a, test.b), test.a_first);
  EXPECT_EQ(utf16_less(test.b, test.a), !test.a_first && test.a != test.b);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf16Less, testing::ValuesIn(ORDER_CASES),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

// Code points from every range whose UTF-8 and UTF-16 forms differ in shape, plus separators.
constexpr char32_t ALPHABET[] = {U'a',   U'B',    U'\\',   U'_',    U'.',    0x7F,    0x80,
                                 0x7FF,  0x800,   0xD7FF,  0xE000,  0xEFFF,  0xF000,  0xFF21,
                                 0xFFFF, 0x10000, 0x1F600, 0x1F601, 0x20000, 0x10FFFF};

// One string in both encodings, built from the same code points.
struct Encoded {
  std::string utf8;
  std::u16string utf16;
};

void append_code_point(Encoded& out, char32_t code_point) {
  support::append_utf8(out.utf8, code_point);
  if (code_point < 0x10000) {
    out.utf16 += static_cast<char16_t>(code_point);
  } else {
    const char32_t offset = code_point - 0x10000;
    out.utf16 += static_cast<char16_t>(0xD800 + (offset >> 10));
    out.utf16 += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
  }
}

Encoded encode(std::u32string_view code_points) {
  Encoded out;
  for (char32_t code_point : code_points) append_code_point(out, code_point);
  return out;
}

// Random strings that often share long prefixes, so that differences land at every offset.
class StringSource {
 public:
  explicit StringSource(std::uint32_t seed) : random_(seed) {}

  Encoded next() {
    std::u32string text;
    if (!pool_.empty() && pick(3) != 0) {
      const std::u32string& base = pool_[pick(pool_.size())];
      text = base.substr(0, pick(base.size() + 1));
    }
    // Bounded so that strings stay short; the prefixes make them long enough for word scans.
    for (std::size_t extra = pick(5); extra > 0 && text.size() < MAX_CODE_POINTS; --extra) {
      text += ALPHABET[pick(std::size(ALPHABET))];
    }
    pool_.push_back(text);
    return encode(text);
  }

 private:
  static constexpr std::size_t MAX_CODE_POINTS = 24;

  std::size_t pick(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

  std::mt19937 random_;
  std::vector<std::u32string> pool_;
};

TEST(Utf16LessRandom, MatchesComparingUtf16Forms) {
  StringSource source(20240611);
  for (int round = 0; round < 20000; ++round) {
    const Encoded a = source.next();
    const Encoded b = source.next();
    ASSERT_EQ(utf16_less(a.utf8, b.utf8), a.utf16 < b.utf16) << a.utf8 << " vs " << b.utf8;
  }
}

TEST(Utf16LessRandom, StableSortMatchesSortingUtf16Forms) {
  StringSource source(7);
  std::vector<Encoded> items;
  for (int index = 0; index < 3000; ++index) items.push_back(source.next());
  std::vector<std::string> paths;
  for (const Encoded& item : items) paths.push_back(item.utf8);
  std::stable_sort(paths.begin(), paths.end(), utf16_less);
  std::stable_sort(items.begin(), items.end(),
                   [](const Encoded& x, const Encoded& y) { return x.utf16 < y.utf16; });
  for (std::size_t index = 0; index < items.size(); ++index) {
    ASSERT_EQ(paths[index], items[index].utf8) << index;
  }
}

TEST(Utf16LessRandom, ListedPathsSortMatchesStableSortWithUtf16Less) {
  StringSource source(11);
  ListedPaths listed;
  std::vector<std::string> expected;
  for (int index = 0; index < 3000; ++index) {
    const std::string text = source.next().utf8;
    listed.append(text);
    expected.push_back(text);
  }
  listed.sort();
  std::stable_sort(expected.begin(), expected.end(), utf16_less);
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    ASSERT_EQ(listed.path(index), expected[index]) << index;
  }
}

// Paths of every length from empty to longer than any block, joined and alone, fill many
// blocks; each must read back as written, also after the listing is moved, and appending to
// the listing moved into must go on from where it was.
TEST(ListedPathsStorage, KeepsEveryPathAcrossBlocksAndMoves) {
  ListedPaths listed;
  std::vector<std::string> expected;
  std::mt19937 random(5);
  for (int index = 0; index < 4000; ++index) {
    const std::size_t length = index % 500 == 7 ? 40'000 + index : random() % 300;
    std::string name(length, static_cast<char>('a' + index % 26));
    if (index % 3 == 0) {
      listed.append(name);
      expected.push_back(name);
    } else {
      const std::string directory = index % 3 == 1 ? "" : "dir" + std::to_string(index);
      listed.append_joined(directory, '/', name);
      expected.push_back(directory.empty() ? name : directory + "/" + name);
    }
  }
  ListedPaths moved(std::move(listed));
  ListedPaths assigned;
  assigned.append("replaced");
  assigned = std::move(moved);
  assigned.append("last");
  expected.push_back("last");
  ASSERT_EQ(assigned.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    ASSERT_EQ(assigned.path(index), expected[index]) << index;
  }
}

// Checks irreflexivity, asymmetry, transitivity and that incomparable means equal.
void expect_strict_order(std::string_view a, std::string_view b, std::string_view c) {
  ASSERT_FALSE(utf16_less(a, a));
  if (utf16_less(a, b)) {
    ASSERT_FALSE(utf16_less(b, a));
  }
  if (utf16_less(a, b) && utf16_less(b, c)) {
    ASSERT_TRUE(utf16_less(a, c));
  }
  ASSERT_EQ(!utf16_less(a, b) && !utf16_less(b, a), a == b);
}

TEST(Utf16LessRandom, IsAStrictTotalOrderOnValidText) {
  StringSource source(99);
  for (int round = 0; round < 20000; ++round) {
    const Encoded a = source.next();
    const Encoded b = source.next();
    const Encoded c = source.next();
    expect_strict_order(a.utf8, b.utf8, c.utf8);
    expect_strict_order(c.utf8, a.utf8, b.utf8);
  }
}

TEST(Utf16LessRandom, StaysAStrictTotalOrderOnArbitraryBytes) {
  // Lead bytes of both sides of the UTF-16 swap, continuation bytes and invalid bytes.
  constexpr unsigned char BYTES[] = {'a',  0x7F, 0x80, 0xBF, 0xC3, 0xED,
                                     0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> length(0, 10);
  std::uniform_int_distribution<std::size_t> which(0, std::size(BYTES) - 1);
  const auto make = [&] {
    std::string text(length(random), '\0');
    for (char& byte : text) byte = static_cast<char>(BYTES[which(random)]);
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string a = make();
    const std::string b = make();
    const std::string c = make();
    expect_strict_order(a, b, c);
    expect_strict_order(b, c, a);
  }
}

}  // namespace
}  // namespace quillbar::listing
