// Fuzzes the UTF-8 check of text read back from JavaScript against the encoding model: valid
// exactly when the model decodes every byte, and otherwise the same first fault, kind, index
// and length. Half of the inputs are built from scalar values, so that long valid runs with a
// planted fault are common.
#include <cstddef>
#include <cstdint>
#include <string>

#include "binding/utf8_check.h"
#include "fuzz_support.h"

namespace {

using quillbar::fuzz::Utf8Reading;

std::string expected_detail(const Utf8Reading& reading) {
  switch (reading.fault) {
    case Utf8Reading::Fault::None:
      return {};
    case Utf8Reading::Fault::Invalid:
      return "invalid utf-8 sequence of " + std::to_string(reading.length) + " bytes from index " +
             std::to_string(reading.index);
    case Utf8Reading::Fault::Incomplete:
      return "incomplete utf-8 byte sequence from index " + std::to_string(reading.index);
  }
  return "unreachable";
}

// Scalar values from byte triples, then the tail bytes spliced in raw at a chosen position.
std::string planted_text(const std::uint8_t* data, std::size_t size) {
  std::string text;
  const std::size_t triples = size / 4;
  for (std::size_t i = 0; i < triples; ++i) {
    text += quillbar::fuzz::encode_utf8(
        quillbar::fuzz::pick_scalar(data[3 * i], data[3 * i + 1], data[3 * i + 2]));
  }
  const std::size_t tail_start = 3 * triples;
  const std::string tail(reinterpret_cast<const char*>(data) + tail_start, size - tail_start);
  const std::size_t at = tail.empty() ? 0 : static_cast<unsigned char>(tail[0]) % (text.size() + 1);
  text.insert(at, tail.substr(tail.empty() ? 0 : 1));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool planted = (data[0] & 1) != 0;
  const std::string text = planted ? planted_text(data + 1, size - 1)
                                   : std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string detail = quillbar::binding::utf8_error_detail(text);
  quillbar::fuzz::require(detail == expected_detail(quillbar::fuzz::read_utf8(text)),
                          "utf8_error_detail agrees with the encoding model");
  return 0;
}
