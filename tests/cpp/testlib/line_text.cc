// Texts joined from lines, for tests that name their lines one by one.
#include "testlib/line_text.h"

#include <utility>

#include "diff/split_lines.h"

namespace quillbar::diff::testing {

LineText::LineText(const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) append(piece);
}

LineText::LineText(std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) append(piece);
}

LineText LineText::from_text(std::string text) {
  LineText cut;
  cut.records_ = split_lines(text);
  cut.text_ = std::move(text);
  return cut;
}

void LineText::append(std::string_view piece) {
  if (!records_.empty()) text_ += '\n';
  records_.push_back(line_between(text_.size(), text_.size() + piece.size()));
  text_ += piece;
}

}  // namespace quillbar::diff::testing
