// UTF-8 validation: shortest forms only, no surrogate code points, nothing above U+10FFFF.
// An invalid sequence is reported with the number of bytes read before it proved invalid
// (its maximal valid prefix, at least one byte); a sequence cut off by the end of the text is
// reported as incomplete.
#include "binding/utf8_check.h"

#include <string>

#include "support/utf8.h"

namespace quillbar::binding {
namespace {

std::string invalid(std::size_t length, std::size_t index) {
  return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " +
         std::to_string(index);
}

std::string incomplete(std::size_t index) {
  return "incomplete utf-8 byte sequence from index " + std::to_string(index);
}

}  // namespace

std::string utf8_error_detail(std::string_view bytes) {
  std::size_t index = 0;
  while (index < bytes.size()) {
    const support::Utf8Sequence sequence = support::utf8_sequence_at(bytes.substr(index));
    if (sequence.cut_off) return incomplete(index);
    if (!sequence.well_formed) return invalid(sequence.length, index);
    index += sequence.length;
  }
  return {};
}

}  // namespace quillbar::binding
