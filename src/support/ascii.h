// The pure-ASCII test shared by the walk (which takes ASCII names as they are) and the binding
// (which makes one-byte JavaScript strings of ASCII texts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillbar::support {

// Whether every byte of `text` is below 0x80. Eight bytes are folded per step, and a non-ASCII
// byte stops the scan at the end of its 64-byte block.
inline bool is_ascii(std::string_view text) noexcept {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
  constexpr std::size_t BLOCK = 64;
  std::size_t at = 0;
  std::uint64_t seen = 0;
  while (at + sizeof seen <= text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    seen |= word;
    at += sizeof word;
    if (at % BLOCK == 0 && (seen & HIGH_BITS) != 0) return false;
  }
  for (; at < text.size(); ++at) seen |= static_cast<unsigned char>(text[at]);
  return (seen & HIGH_BITS) == 0;
}

}  // namespace quillbar::support
