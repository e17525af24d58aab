// The production table diff: ids from one interning pass, a bit-packed suffix LCS table whose
// bit vectors run along the longer side, and the walk that takes the removal on ties. It
// appends exactly what a plain 32-bit table walk would; ranges sharing no line skip the table.
#include "diff/table_diff.h"

#include <algorithm>
#include <cstdint>

#include "diff/change_runs.h"
#include "diff/distance_walk.h"
#include "diff/interning.h"
#include "diff/table_bits.h"
#include "diff/table_support.h"
#include "support/fatal.h"

namespace quillbar::diff {

namespace {

// Position in a bit table during the walk, with the values of the current cell and the cell
// one row below kept up to date: stepping along a row costs two bit reads, stepping down a
// row one population count over the row further below.
class TableCursor {
 public:
  explicit TableCursor(const LcsBitTable& table)
      : table_(table), here_(table.cell(0, 0)), below_(value_below()) {}

  std::uint32_t below() const { return below_; }
  std::uint32_t right() const { return here_ - table_.drop(row_, column_); }

  void step_along() {
    here_ -= table_.drop(row_, column_);
    below_ -= table_.drop(row_ + 1, column_);
    ++column_;
  }
  void step_down() {
    here_ = below_;
    ++row_;
    below_ = value_below();
  }
  void step_diagonal() {
    here_ = below_ - table_.drop(row_ + 1, column_);
    ++row_;
    ++column_;
    below_ = value_below();
  }

 private:
  // Past the bottom row the walk has ended, so the value is never read.
  std::uint32_t value_below() const {
    return row_ < table_.rows() ? table_.cell(row_ + 1, column_) : 0;
  }

  const LcsBitTable& table_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  std::uint32_t here_;
  std::uint32_t below_;
};

// Walks the table from the first lines of both ranges. The table's rows follow the shorter
// range, so that a row of bits is long and few rows are stored: when the new range is the
// shorter one, rows stand for new lines and "below" means the next new line.
void walk_bit_table(LineSpan old_lines, LineSpan new_lines, const InternedLines& ids,
                    std::vector<ChangeRun>& out) {
  const bool rows_are_new = new_lines.size() < old_lines.size();
  const LcsBitTable table = rows_are_new ? LcsBitTable(ids.new_ids, ids.old_ids, ids.distinct)
                                         : LcsBitTable(ids.old_ids, ids.new_ids, ids.distinct);
  TableCursor cursor(table);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < old_lines.size() && j < new_lines.size()) {
    if (ids.old_ids[i] == ids.new_ids[j]) {
      append_run(out, ChangeKind::Unchanged, old_lines.subspan(i++, 1));
      ++j;
      cursor.step_diagonal();
      continue;
    }
    const std::uint32_t after_removal = rows_are_new ? cursor.right() : cursor.below();
    const std::uint32_t after_addition = rows_are_new ? cursor.below() : cursor.right();
    if (after_removal < after_addition) {
      append_run(out, ChangeKind::Added, new_lines.subspan(j++, 1));
      rows_are_new ? cursor.step_down() : cursor.step_along();
    } else {
      append_run(out, ChangeKind::Removed, old_lines.subspan(i++, 1));
      rows_are_new ? cursor.step_along() : cursor.step_down();
    }
  }
  append_table_tails(old_lines, i, new_lines, j, out);
}

}  // namespace

void table_diff(LineSpan old_lines, LineSpan new_lines, std::vector<ChangeRun>& out) {
  support::check_invariant(table_cells_fit(old_lines.size(), new_lines.size(), TABLE_CELL_LIMIT),
                           "table diff called above its cell limit");
  // With nothing in common every cell is 0, so the walk removes everything and the tail
  // adds everything; that needs neither ids nor a table.
  if (old_lines.empty() || new_lines.empty()) {
    append_table_tails(old_lines, 0, new_lines, 0, out);
    return;
  }
  const InternedLines ids = intern_lines(old_lines, new_lines);
  if (!shares_a_line(ids)) {
    append_table_tails(old_lines, 0, new_lines, 0, out);
    return;
  }
  // Two versions of one text are usually a few edits apart, which the distances find sooner
  // than the table is filled; otherwise the bit table decides.
  const std::uint64_t budget = distance_walk_budget(old_lines.size(), new_lines.size());
  if (distance_walk(old_lines, new_lines, ids, budget, out)) return;
  walk_bit_table(old_lines, new_lines, ids, out);
}

}  // namespace quillbar::diff
