// Validation of UTF-8 text read back from JavaScript, with the position of the first fault.
// Free of Node headers so that it can be fuzzed on its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbar::binding {

// Empty when `bytes` is valid UTF-8; otherwise the detail of the first fault:
// "invalid utf-8 sequence of {n} bytes from index {i}" or
// "incomplete utf-8 byte sequence from index {i}".
std::string utf8_error_detail(std::string_view bytes);

}  // namespace quillbar::binding
