// Fuzzes utf16_less on three strings: for valid UTF-8 it must equal comparing the UTF-16 forms
// that a reference transcoding gives, and for any bytes it must be a strict total order
// (irreflexive, asymmetric, transitive, and equivalent only when the bytes are equal).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "listing/utf16_order.h"

namespace {

using quillbar::fuzz::require;
using quillbar::listing::utf16_less;

// The UTF-16 form of valid UTF-8 text, decoded by the encoding model.
std::u16string to_utf16(std::string_view text) {
  const quillbar::fuzz::Utf8Reading reading = quillbar::fuzz::read_utf8(text);
  std::u16string units;
  for (const char32_t code_point : reading.code_points) {
    quillbar::fuzz::append_utf16(code_point, units);
  }
  return units;
}

// Three strings from the input: the first two bytes give the lengths of the first two parts.
// With the mode bit set the parts are read as byte triples naming scalar values, so every
// string is valid and code points of all classes meet at the first difference.
std::array<std::string, 3> split_strings(const std::uint8_t* data, std::size_t size) {
  std::array<std::string, 3> parts;
  if (size < 3) return parts;
  const bool scalars = (data[0] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t first = std::min<std::size_t>(data[1], rest.size());
  const std::size_t second = std::min<std::size_t>(data[2], rest.size() - first);
  const std::array<std::string_view, 3> raw = {rest.substr(0, first), rest.substr(first, second),
                                               rest.substr(first + second)};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!scalars) {
      parts[i] = std::string(raw[i]);
      continue;
    }
    for (std::size_t at = 0; at + 3 <= raw[i].size(); at += 3) {
      const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(raw[i][at + k]); };
      parts[i] +=
          quillbar::fuzz::encode_utf8(quillbar::fuzz::pick_scalar(byte(0), byte(1), byte(2)));
    }
  }
  return parts;
}

void check_pair(const std::string& a, const std::string& b) {
  const bool less = utf16_less(a, b);
  const bool greater = utf16_less(b, a);
  require(!(less && greater), "asymmetric");
  require((!less && !greater) == (a == b), "equivalent exactly when the bytes are equal");
  if (quillbar::fuzz::valid_utf8(a) && quillbar::fuzz::valid_utf8(b)) {
    require(less == (to_utf16(a) < to_utf16(b)), "agrees with comparing UTF-16 forms");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::array<std::string, 3> parts = split_strings(data, size);
  for (const std::string& part : parts) require(!utf16_less(part, part), "irreflexive");
  check_pair(parts[0], parts[1]);
  check_pair(parts[1], parts[2]);
  check_pair(parts[0], parts[2]);
  // Transitivity in every arrangement of the three.
  std::array<std::size_t, 3> order = {0, 1, 2};
  do {
    const std::string& x = parts[order[0]];
    const std::string& y = parts[order[1]];
    const std::string& z = parts[order[2]];
    if (utf16_less(x, y) && utf16_less(y, z)) require(utf16_less(x, z), "transitive");
  } while (std::next_permutation(order.begin(), order.end()));
  return 0;
}
