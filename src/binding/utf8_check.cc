// UTF-8 validation: shortest forms only, no surrogate code points, nothing above U+10FFFF.
// An invalid sequence is reported with the number of bytes read before it proved invalid
// (its maximal valid prefix, at least one byte); a sequence cut off by the end of the text is
// reported as incomplete.
#include "binding/utf8_check.h"

#include <cstdint>

namespace quillbar::binding {
namespace {

// The number of bytes of the sequence led by `lead`, or 0 for a byte that cannot lead one.
std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may follow `lead` as the second byte; the narrower ranges exclude overlong
// forms, surrogates and code points above U+10FFFF.
bool valid_second(std::uint8_t lead, std::uint8_t byte) {
  switch (lead) {
    case 0xE0:
      return byte >= 0xA0 && byte <= 0xBF;
    case 0xED:
      return byte >= 0x80 && byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90 && byte <= 0xBF;
    case 0xF4:
      return byte >= 0x80 && byte <= 0x8F;
    default:
      return byte >= 0x80 && byte <= 0xBF;
  }
}

std::string invalid(std::size_t length, std::size_t index) {
  return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " +
         std::to_string(index);
}

std::string incomplete(std::size_t index) {
  return "incomplete utf-8 byte sequence from index " + std::to_string(index);
}

}  // namespace

std::string utf8_error_detail(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t index = 0;
  while (index < size) {
    if (data[index] < 0x80) {
      ++index;
      continue;
    }
    const std::size_t length = sequence_length(data[index]);
    if (length == 0) return invalid(1, index);
    for (std::size_t offset = 1; offset < length; ++offset) {
      if (index + offset >= size) return incomplete(index);
      const std::uint8_t byte = data[index + offset];
      const bool valid = offset == 1 ? valid_second(data[index], byte) : (byte & 0xC0) == 0x80;
      if (!valid) return invalid(offset, index);
    }
    index += length;
  }
  return {};
}

}  // namespace quillbar::binding
