// The keyed hashes of line texts behind interning. Their key is drawn from the system's random
// source once, while the library loads, and is constant from then on, so which lines collide
// in the identity map cannot be worked out from the hash values in advance. Two hashes: a
// quick one for every input, whose structure still lets chosen lines collide whatever the key,
// and SipHash, which has no known way to find collisions without the key, for inputs on which
// the quick one piles up. Only the speed of interning depends on them: line identity is
// always decided by comparing bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillbar::diff {

// The keys of the two line hashes: 64 bits for the quick one, 128 for SipHash, drawn apart so
// that whatever the quick hash gives away says nothing of SipHash's key.
struct LineHashKey {
  std::uint64_t quick = 0;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

// The process's key, drawn before any call can run and never changed afterwards.
const LineHashKey& process_line_hash_key() noexcept;

// A fresh key from the operating system's random source; when that source fails, a key mixed
// from the clock and from addresses that vary between processes. Chosen by the build per
// platform.
LineHashKey draw_line_hash_key() noexcept;

// The key used when the random source fails.
LineHashKey fallback_line_hash_key() noexcept;

namespace line_hash_detail {

inline std::uint64_t load_8(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  return word;
}

inline std::uint64_t load_4(const char* bytes) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, 4);
  return word;
}

// The last `size % 8` bytes of a line as the low bytes of a word, with fixed-size loads only
// (a memcpy of a variable length would be a library call per line): where the line is long
// enough, the last 8 bytes are loaded and the ones already hashed shifted out; below 8 bytes,
// overlapping loads put each byte at its own place, and overlapping bytes are equal bytes.
inline std::uint64_t load_tail(const char* bytes, std::size_t size) {
  const std::size_t count = size % 8;
  if (count == 0) return 0;
  if (size >= 8) return load_8(bytes + size - 8) >> (8 * (8 - count));
  if (count >= 4) return load_4(bytes) | load_4(bytes + count - 4) << (8 * (count - 4));
  const auto byte = [&](std::size_t index) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[index])) << (8 * index);
  };
  return byte(0) | byte(count / 2) | byte(count - 1);
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13) ^ v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = std::rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = std::rotl(v1, 17) ^ v2;
    v2 = std::rotl(v2, 32);
  }
};

}  // namespace line_hash_detail

// SipHash with `COMPRESSION` rounds per 8-byte word and `FINAL` rounds at the end, over the
// bytes read as little-endian words (the native order of every supported platform), with the
// length in the top byte of the last word.
template <int COMPRESSION, int FINAL>
std::uint64_t sip_hash(std::string_view bytes, const LineHashKey& key) noexcept {
  using namespace line_hash_detail;
  // The initial state constants of the published algorithm ("somepseudorandomlygeneratedbytes").
  SipState state{key.low ^ 0x736f6d6570736575ull, key.high ^ 0x646f72616e646f6dull,
                 key.low ^ 0x6c7967656e657261ull, key.high ^ 0x7465646279746573ull};
  const auto absorb = [&](std::uint64_t word) {
    state.v3 ^= word;
    for (int i = 0; i < COMPRESSION; ++i) state.round();
    state.v0 ^= word;
  };
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t offset = 0; offset < whole; offset += 8) absorb(load_8(bytes.data() + offset));
  absorb(load_tail(bytes.data(), bytes.size()) | std::uint64_t{bytes.size()} << 56);
  state.v2 ^= 0xff;
  for (int i = 0; i < FINAL; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

// SipHash-1-3 of a line under the key's 128-bit part: the reduced-round form that
// general-purpose hash tables use against flooding, about half the cost of SipHash-2-4 on
// short lines, yet about three times the cost of quick_hash_line on lines of source code.
inline std::uint64_t strong_hash_line(std::string_view line, const LineHashKey& key) noexcept {
  return sip_hash<1, 3>(line, key);
}

// A multiply-xorshift hash of a line, 8 bytes a step, started from the length and the key's
// quick part. Without the key its values cannot be known, so no set of lines can be computed
// whose hashes fall together. Its steps do let chosen differences cancel, though: flipping the
// top bit of one word and two bits of the next gives the same state whatever the key, so
// lines of many words can be made to collide in bulk. Interning therefore watches its probes
// and moves to strong_hash_line when they pile up.
inline std::uint64_t quick_hash_line(std::string_view line, const LineHashKey& key) noexcept {
  using namespace line_hash_detail;
  // 2^64 divided by the golden ratio, rounded to odd: a multiplier whose bits are well spread.
  constexpr std::uint64_t GOLDEN_MULTIPLIER = 0x9E3779B97F4A7C15ull;
  // An arbitrary odd 64-bit constant with evenly mixed bits, so that word mixing and the
  // length do not share one multiplier.
  constexpr std::uint64_t WORD_MULTIPLIER = 0xD6E8FEB86659FD93ull;
  const auto mix = [](std::uint64_t state, std::uint64_t word) {
    state = (state ^ word) * WORD_MULTIPLIER;
    return state ^ (state >> 29);
  };
  const std::size_t size = line.size();
  std::uint64_t state = (size + 1) * GOLDEN_MULTIPLIER ^ key.quick;
  const std::size_t whole = size - size % 8;
  for (std::size_t offset = 0; offset < whole; offset += 8) {
    state = mix(state, load_8(line.data() + offset));
  }
  if (size % 8 != 0) state = mix(state, load_tail(line.data(), size));
  state ^= state >> 32;
  state *= GOLDEN_MULTIPLIER;
  return state ^ (state >> 31);
}

}  // namespace quillbar::diff
