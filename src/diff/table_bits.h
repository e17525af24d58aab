// Suffix longest-common-subsequence table of two id sequences, stored one bit per cell.
// Along a row the LCS length drops by 0 or 1 per column, so a row is kept as the bit vector of
// those drops and any cell is a population count; the whole table at TABLE_CELL_LIMIT is 1 MiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "diff/line.h"

namespace quillbar::diff {

// Cell (row, column) is the LCS length of row_ids[row..) and column_ids[column..), for
// row <= rows() and column <= columns(). Rows are filled 64 columns at a time with the
// bit-parallel LCS recurrence.
class LcsBitTable {
 public:
  // Fills the table; every id must be below `distinct_ids`.
  LcsBitTable(std::span<const LineId> row_ids, std::span<const LineId> column_ids,
              std::uint32_t distinct_ids);

  std::size_t rows() const { return rows_; }
  std::size_t columns() const { return columns_; }

  // The LCS length of cell (row, column); costs one scan of the row's words.
  std::uint32_t cell(std::size_t row, std::size_t column) const;

  // cell(row, column) - cell(row, column + 1), which is 0 or 1; requires column < columns().
  std::uint32_t drop(std::size_t row, std::size_t column) const {
    const std::size_t position = columns_ - 1 - column;
    return static_cast<std::uint32_t>(((row_words(row)[position / 64] >> (position % 64)) & 1) ^ 1);
  }

 private:
  const std::uint64_t* row_words(std::size_t row) const { return &words_[row * words_per_row_]; }
  std::uint64_t* row_words(std::size_t row) { return &words_[row * words_per_row_]; }
  void fill(std::span<const LineId> row_ids, std::span<const LineId> column_ids,
            std::uint32_t distinct_ids);

  std::size_t rows_;
  std::size_t columns_;
  std::size_t words_per_row_;
  // Row r at words [r * words_per_row_, (r + 1) * words_per_row_). Column c sits at bit
  // position columns_ - 1 - c, so that the carries of the recurrence run from the last column
  // towards the first; a clear bit marks a drop (the recurrence works on the complement).
  // Allocated without zeroing, since the fill writes every word before the walk reads any.
  std::unique_ptr<std::uint64_t[]> words_;
};

}  // namespace quillbar::diff
