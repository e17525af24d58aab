// Cutting a snapshot text into line views.
#pragma once

#include <string_view>
#include <vector>

#include "diff/line.h"

namespace quillbar::diff {

// Cuts `text` at every line feed: k line feeds give k + 1 lines, the empty text none.
// Carriage returns stay part of their line.
std::vector<Line> split_lines(std::string_view text);

}  // namespace quillbar::diff
