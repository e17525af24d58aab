// Helpers shared by the diff engine tests: sequences written as letters, one line per letter.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diff/line.h"

namespace quillbar::diff::testing {

// Owns a text of single-letter lines and the views of them; "abc" gives lines a, b, c.
class Letters {
 public:
  explicit Letters(std::string letters) : letters_(std::move(letters)) {
    for (std::size_t i = 0; i < letters_.size(); ++i) lines_.push_back(Line(letters_).substr(i, 1));
  }
  Letters(const Letters&) = delete;
  Letters& operator=(const Letters&) = delete;

  std::span<const Line> lines() const { return lines_; }
  // Ids that are the letters themselves: equal letters, equal ids.
  std::vector<LineId> ids() const { return {letters_.begin(), letters_.end()}; }

 private:
  std::string letters_;
  std::vector<Line> lines_;
};

}  // namespace quillbar::diff::testing
