// Ordering of UTF-8 strings by their UTF-16 code units, the order in which JavaScript
// compares strings, computed on the UTF-8 bytes without transcoding. For valid UTF-8 the
// result equals comparing the UTF-16 forms; for any bytes it is still a strict total order
// (lexicographic under a fixed permutation of byte values). Defined here so that the sorts of
// the walk, which compare short names, inline it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "support/byte_compare.h"

namespace quillbar::listing {

namespace utf16_order_detail {

// Lead bytes EE and EF start U+E000..U+FFFF, one UTF-16 unit above every surrogate; lead bytes
// F0..F4 start U+10000 and up, whose first unit is a high surrogate (D800..DBFF).
inline bool leads_bmp_above_surrogates(unsigned char byte) noexcept {
  return byte == 0xEE || byte == 0xEF;
}
inline bool leads_supplementary(unsigned char byte) noexcept {
  return byte >= 0xF0 && byte <= 0xF4;
}

// Whether the differing bytes `x` (of a) and `y` (of b) put a first in UTF-16 order.
inline bool differing_byte_less(unsigned char x, unsigned char y) noexcept {
  // The bytes before are equal, so a difference inside one sequence means equal lead bytes and
  // code points of one class, where UTF-8 byte order is UTF-16 order. Between lead bytes the
  // two orders disagree only for these two classes, where UTF-16 puts the surrogate pair first.
  if ((leads_bmp_above_surrogates(x) && leads_supplementary(y)) ||
      (leads_supplementary(x) && leads_bmp_above_surrogates(y))) {
    return y < x;
  }
  return x < y;
}

}  // namespace utf16_order_detail

// True when `a` sorts strictly before `b` in UTF-16 code unit order. Allocates nothing.
inline bool utf16_less(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  const std::size_t index = support::first_difference(a.data(), b.data(), common);
  // A proper prefix ends on a character boundary, so its UTF-16 form is a prefix too.
  if (index == common) return a.size() < b.size();
  return utf16_order_detail::differing_byte_less(static_cast<unsigned char>(a[index]),
                                                 static_cast<unsigned char>(b[index]));
}

}  // namespace quillbar::listing
