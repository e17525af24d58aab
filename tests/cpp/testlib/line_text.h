// A text made of given lines, with the records of those lines: the input of tests, fuzzers and
// benchmarks that start from lines rather than from a text. The records are offsets, so the
// object may move; the span of lines it hands out lives as long as the object, unmoved.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "diff/line.h"

namespace quillbar::diff::testing {

class LineText {
 public:
  LineText() = default;
  // One line per piece, joined by line feeds; an empty piece is an empty line, so {""} is one
  // line, unlike the empty text.
  explicit LineText(const std::vector<std::string>& pieces);
  LineText(std::initializer_list<std::string_view> pieces);

  // The lines that split_lines cuts from `text`.
  static LineText from_text(std::string text);

  LineSpan lines() const { return {text_, records_}; }
  const std::string& text() const { return text_; }

 private:
  void append(std::string_view piece);

  std::string text_;
  std::vector<Line> records_;
};

}  // namespace quillbar::diff::testing
