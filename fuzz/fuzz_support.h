// Oracles shared by the fuzz targets: a property check that ends the run, and a UTF-8 model
// built by encoding every scalar value, so that it shares no decoding logic with the code
// under test. Everything here favours plainness over speed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/utf8.h"

namespace quillbar::fuzz {

// Ends the run with a message when a property fails; libFuzzer keeps the input as a crash.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property failed: %s\n", property);
  std::abort();
}

// The shortest UTF-8 form of `code_point`.
inline std::string encode_utf8(char32_t code_point) {
  std::string out;
  support::append_utf8(out, code_point);
  return out;
}

// Appends the UTF-16 code units of `code_point`: one unit, or a surrogate pair high first.
inline void append_utf16(char32_t code_point, std::u16string& out) {
  if (code_point < 0x10000) {
    out.push_back(static_cast<char16_t>(code_point));
    return;
  }
  const char32_t offset = code_point - 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

inline bool is_scalar_value(char32_t code_point) {
  return code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF);
}

// The set of valid UTF-8 sequences, as sorted keys of every scalar value's encoding and of
// every proper prefix of one. A key packs the bytes (big-endian) and the length.
class Utf8Model {
 public:
  static const Utf8Model& get() {
    static const Utf8Model model;
    return model;
  }

  static std::uint64_t key(std::string_view bytes) {
    std::uint64_t packed = 0;
    for (const char byte : bytes) packed = packed << 8 | static_cast<unsigned char>(byte);
    return packed | static_cast<std::uint64_t>(bytes.size()) << 40;
  }

  // Whether `bytes` is the whole encoding of one scalar value; if so, stores it.
  bool complete(std::string_view bytes, char32_t& code_point) const {
    const auto found = std::lower_bound(complete_.begin(), complete_.end(),
                                        std::pair<std::uint64_t, char32_t>{key(bytes), 0});
    if (found == complete_.end() || found->first != key(bytes)) return false;
    code_point = found->second;
    return true;
  }

  // Whether `bytes` starts the encoding of some scalar value without being all of it.
  bool partial(std::string_view bytes) const {
    return std::binary_search(partial_.begin(), partial_.end(), key(bytes));
  }

 private:
  Utf8Model() {
    for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
      if (!is_scalar_value(code_point)) continue;
      const std::string bytes = encode_utf8(code_point);
      complete_.emplace_back(key(bytes), code_point);
      for (std::size_t length = 1; length < bytes.size(); ++length) {
        partial_.push_back(key(std::string_view(bytes).substr(0, length)));
      }
    }
    std::sort(complete_.begin(), complete_.end());
    std::sort(partial_.begin(), partial_.end());
    partial_.erase(std::unique(partial_.begin(), partial_.end()), partial_.end());
  }

  std::vector<std::pair<std::uint64_t, char32_t>> complete_;
  std::vector<std::uint64_t> partial_;
};

// The outcome of decoding a whole text with the model.
struct Utf8Reading {
  enum class Fault { None, Invalid, Incomplete };
  Fault fault = Fault::None;
  std::size_t index = 0;   // where the faulty sequence starts
  std::size_t length = 0;  // bytes of it that could still start a valid sequence (at least 1)
  std::vector<char32_t> code_points;      // up to the fault
  std::vector<std::size_t> byte_lengths;  // the encoded length of each code point
};

// Decodes `bytes` up to the first fault: at each position one scalar value's encoding, else
// the longest prefix of one, cut off by the end (incomplete) or by a byte that cannot follow.
inline Utf8Reading read_utf8(std::string_view bytes) {
  const Utf8Model& model = Utf8Model::get();
  Utf8Reading reading;
  std::size_t index = 0;
  while (index < bytes.size()) {
    const std::string_view rest = bytes.substr(index);
    std::size_t length = 0;
    char32_t code_point = 0;
    for (std::size_t k = 1; k <= 4 && k <= rest.size() && length == 0; ++k) {
      if (model.complete(rest.substr(0, k), code_point)) length = k;
    }
    if (length != 0) {
      reading.code_points.push_back(code_point);
      reading.byte_lengths.push_back(length);
      index += length;
      continue;
    }
    std::size_t prefix = 0;
    while (prefix < 3 && prefix < rest.size() && model.partial(rest.substr(0, prefix + 1))) {
      ++prefix;
    }
    const bool cut_off = prefix > 0 && prefix == rest.size();
    reading.fault = cut_off ? Utf8Reading::Fault::Incomplete : Utf8Reading::Fault::Invalid;
    reading.index = index;
    reading.length = std::max<std::size_t>(prefix, 1);
    return reading;
  }
  return reading;
}

inline bool valid_utf8(std::string_view bytes) {
  return read_utf8(bytes).fault == Utf8Reading::Fault::None;
}

// A scalar value chosen by three bytes: the first picks a class of encodings whose order in
// UTF-8 and UTF-16 differs (ASCII, two bytes, three bytes below and above the surrogates,
// four bytes), the other two a value inside it.
inline char32_t pick_scalar(std::uint8_t kind, std::uint8_t high, std::uint8_t low) {
  const char32_t spread = char32_t{high} << 8 | low;
  switch (kind % 5) {
    case 0:
      return spread % 0x80;
    case 1:
      return 0x80 + spread % (0x800 - 0x80);
    case 2:
      return 0x800 + spread % (0xD800 - 0x800);
    case 3:
      return 0xE000 + spread % (0x10000 - 0xE000);
    default:
      // Spread over all planes: the kind byte's upper bits choose the plane.
      return 0x10000 + ((char32_t{kind} / 5) << 16 | spread) % (0x110000 - 0x10000);
  }
}

}  // namespace quillbar::fuzz
