// UTF-8 by the standard bit layout and the Unicode table of well-formed sequences: encoding
// one code point (for the Windows listing, tests and fuzzers) and measuring the sequence at
// the start of a text (for the listing's name repair and the binding's error messages).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbar::support {

// Appends the shortest UTF-8 form of `code_point`, which must be at most U+10FFFF.
inline void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// The UTF-8 sequence at the start of a text: a well-formed one, or the maximal invalid subpart
// there, the bytes up to the first one that cannot continue it (at least one byte).
struct Utf8Sequence {
  std::size_t length = 0;
  bool well_formed = false;
  // The text ended inside a sequence that was well formed so far.
  bool cut_off = false;
};

// Measures the sequence at the start of non-empty `text`. The narrowed ranges of the second
// byte exclude overlong forms, surrogate code points and code points above U+10FFFF.
inline Utf8Sequence utf8_sequence_at(std::string_view text) noexcept {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {1, true, false};
  std::size_t trailing = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // below: overlong
    high = lead == 0xED ? 0x9F : 0xBF;  // above: surrogate code points
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    low = lead == 0xF0 ? 0x90 : 0x80;   // below: overlong
    high = lead == 0xF4 ? 0x8F : 0xBF;  // above: beyond U+10FFFF
  } else {
    return {1, false, false};  // a stray trailing byte, C0, C1 or F5..FF
  }
  for (std::size_t index = 1; index <= trailing; ++index) {
    if (index >= text.size()) return {index, false, true};
    const auto byte = static_cast<unsigned char>(text[index]);
    if (byte < low || byte > high) return {index, false, false};
    low = 0x80;  // only the first trailing byte has a narrowed range
    high = 0xBF;
  }
  return {trailing + 1, true, false};
}

}  // namespace quillbar::support
