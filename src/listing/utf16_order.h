// Ordering of UTF-8 strings by their UTF-16 code units, the order in which JavaScript
// compares strings.
#pragma once

#include <string_view>

namespace quillbar::listing {

// True when `a` sorts strictly before `b` in UTF-16 code unit order. Allocates nothing.
bool utf16_less(std::string_view a, std::string_view b) noexcept;

}  // namespace quillbar::listing
