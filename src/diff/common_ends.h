// The common line prefix and suffix of two texts, found on their bytes without cutting them
// into lines. Offsets are line starts: 0 or just past a line feed, in both texts at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillbar::diff {

// Index of the first byte where the two texts differ, or the shorter one's length when it is a
// prefix of the other.
std::size_t first_differing_byte(std::string_view old_text, std::string_view new_text);

// Byte offset, equal in both texts, where the first line that is not provably common starts:
// every line before it is equal in both. The line at the offset may still be equal when one
// text ends inside it (see line_at). `first_difference` is first_differing_byte of the texts.
std::size_t common_prefix_start(std::string_view old_text, std::size_t first_difference);

// The line that starts at `start`: up to the next line feed or the end of the text.
std::string_view line_at(std::string_view text, std::size_t start);

// Byte length of the longest run of whole lines that ends both texts and starts at or after
// `start` in each, or nothing when not even one line is common there. A length of 0 stands
// for the one empty line after a final line feed.
std::optional<std::size_t> common_suffix_bytes(std::string_view old_text, std::string_view new_text,
                                               std::size_t start);

// Number of lines from `start` to the end of `text` (line feeds plus one), or `cap + 1` once
// it is known to exceed `cap`.
std::size_t count_lines_capped(std::string_view text, std::size_t start, std::size_t cap);

}  // namespace quillbar::diff
