// Cutting a snapshot text into line records. Every record is measured from the start of the
// text it was cut from and excludes the line feed that ends its line; a LineSpan over the
// records and that text gives the lines' bytes for as long as the text lives.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "diff/line.h"

namespace quillbar::diff {

// Cuts `text` at every line feed: k line feeds give k + 1 lines, the empty text none.
// Carriage returns stay part of their line. A text longer than MAX_TEXT_BYTES, whose records
// would not fit, ends the process.
std::vector<Line> split_lines(std::string_view text);

// As split_lines for the piece text[begin, end), with the records still measured from the
// start of `text`.
std::vector<Line> split_lines(std::string_view text, std::size_t begin, std::size_t end);

// As above for a piece whose lines were counted already (count_lines_upto without a cap),
// which saves counting them again; the count only sizes the result.
std::vector<Line> split_lines(std::string_view text, std::size_t begin, std::size_t end,
                              std::size_t line_count);

// The number of lines that split_lines would cut from `text` when the text is not empty (line
// feeds plus one), but at most `limit`; counting stops once `limit` lines are seen.
std::size_t count_lines_upto(std::string_view text, std::size_t limit);

}  // namespace quillbar::diff
