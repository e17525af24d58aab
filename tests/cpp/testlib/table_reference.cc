// The plain table diff: a full 32-bit suffix LCS table, filled from the bottom-right corner
// and walked from the top-left, taking the removal on ties. Kept simple on purpose: it is the
// oracle for the bit-packed table diff.
#include "testlib/table_reference.h"

#include <algorithm>
#include <cstdint>

#include "diff/interning.h"

namespace quillbar::diff::testing {

namespace {

// Cell (i, j) holds the LCS length of old[i..n) and new[j..m); row n and column m stay zero.
std::vector<std::uint32_t> fill_table(const InternedLines& ids) {
  const std::size_t n = ids.old_ids.size();
  const std::size_t m = ids.new_ids.size();
  const std::size_t width = m + 1;
  std::vector<std::uint32_t> cells((n + 1) * width, 0);
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      cells[i * width + j] = ids.old_ids[i] == ids.new_ids[j]
                                 ? cells[(i + 1) * width + j + 1] + 1
                                 : std::max(cells[(i + 1) * width + j], cells[i * width + j + 1]);
    }
  }
  return cells;
}

}  // namespace

void table_diff_reference(LineSpan old_lines, LineSpan new_lines, std::vector<LineChange>& out) {
  const InternedLines ids = intern_lines(old_lines, new_lines);
  const std::vector<std::uint32_t> cells = fill_table(ids);
  const std::size_t width = new_lines.size() + 1;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < old_lines.size() && j < new_lines.size()) {
    if (ids.old_ids[i] == ids.new_ids[j]) {
      out.push_back({ChangeKind::Unchanged, old_lines[i]});
      ++i;
      ++j;
    } else if (cells[(i + 1) * width + j] < cells[i * width + j + 1]) {
      out.push_back({ChangeKind::Added, new_lines[j]});
      ++j;
    } else {
      out.push_back({ChangeKind::Removed, old_lines[i]});
      ++i;
    }
  }
  // At most one of the two tails is left: removals first, as the production walk does.
  for (; i < old_lines.size(); ++i) out.push_back({ChangeKind::Removed, old_lines[i]});
  for (; j < new_lines.size(); ++j) out.push_back({ChangeKind::Added, new_lines[j]});
}

}  // namespace quillbar::diff::testing
