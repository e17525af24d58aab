// Filling the bit-packed suffix LCS table: rows from the last to the first, each computed from
// the row below it 64 columns per machine word. Match masks are built per row from the column
// positions of the row's id, or kept ready for ids that fill many columns.
#include "diff/table_bits.h"

#include <algorithm>
#include <limits>

#include "diff/lcs_bits.h"
#include "support/fatal.h"

namespace quillbar::diff {

namespace {

// Marks an id without a ready mask; no mask index reaches it, as there are fewer masks than ids.
constexpr std::uint32_t NO_DENSE_MASK = std::numeric_limits<std::uint32_t>::max();

// For every id that occurs among the rows, the bit positions of the columns that hold it.
// An id with at least as many columns as a row has words also gets a ready mask: building it
// per row would touch more places than one pass over the row does.
class MatchMasks {
 public:
  MatchMasks(std::span<const LineId> row_ids, std::span<const LineId> column_ids,
             std::uint32_t distinct_ids, std::size_t words_per_row)
      : offsets_(std::size_t{distinct_ids} + 1, 0),
        dense_index_(distinct_ids, NO_DENSE_MASK),
        words_per_row_(words_per_row) {
    collect_positions(row_ids, column_ids, distinct_ids);
    build_dense_masks(distinct_ids);
  }

  std::span<const std::uint32_t> positions(LineId id) const {
    return std::span(positions_).subspan(offsets_[id], offsets_[id + 1] - offsets_[id]);
  }

  // The ready mask of `id`, or null when the caller must build it from positions().
  const std::uint64_t* dense(LineId id) const {
    const std::uint32_t index = dense_index_[id];
    return index == NO_DENSE_MASK ? nullptr : &dense_words_[index * words_per_row_];
  }

 private:
  void collect_positions(std::span<const LineId> row_ids, std::span<const LineId> column_ids,
                         std::uint32_t distinct_ids) {
    std::vector<bool> in_rows(distinct_ids, false);
    for (const LineId id : row_ids) {
      support::check_invariant(id < distinct_ids, "line id out of range");
      in_rows[id] = true;
    }
    // Counting sort of the columns by id: offsets_[id] first counts, then becomes the end of
    // the id's range, and the fill below walks each end back down to the range's start.
    for (const LineId id : column_ids) {
      support::check_invariant(id < distinct_ids, "line id out of range");
      if (in_rows[id]) ++offsets_[id];
    }
    std::uint32_t total = 0;
    for (std::uint32_t id = 0; id < distinct_ids; ++id) offsets_[id] = total += offsets_[id];
    offsets_[distinct_ids] = total;
    positions_.resize(total);
    const std::size_t columns = column_ids.size();
    for (std::size_t column = 0; column < columns; ++column) {
      const LineId id = column_ids[column];
      if (in_rows[id])
        positions_[--offsets_[id]] = static_cast<std::uint32_t>(columns - 1 - column);
    }
  }

  void build_dense_masks(std::uint32_t distinct_ids) {
    std::uint32_t next_index = 0;
    for (std::uint32_t id = 0; id < distinct_ids; ++id) {
      const std::span<const std::uint32_t> id_positions = positions(id);
      if (id_positions.empty() || id_positions.size() < words_per_row_) continue;
      dense_index_[id] = next_index++;
      dense_words_.resize(std::size_t{next_index} * words_per_row_, 0);
      std::uint64_t* mask = &dense_words_[dense_index_[id] * words_per_row_];
      for (const std::uint32_t position : id_positions)
        mask[position / 64] |= 1ull << (position % 64);
    }
  }

  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> positions_;
  std::vector<std::uint32_t> dense_index_;
  std::vector<std::uint64_t> dense_words_;
  std::size_t words_per_row_;
};

// One step of the LCS recurrence over a whole row: no carry comes in below the first column.
void advance_row(const std::uint64_t* below, const std::uint64_t* matches, std::uint64_t* target,
                 std::size_t words) {
  std::uint64_t carry = 0;
  lcs_row_step(below, matches, target, words, carry);
}

// Set bits of `count` words. Byte counts of up to 31 words are summed before one horizontal
// sum, since 31 * 8 = 248 still fits a byte.
std::size_t count_set_bits(const std::uint64_t* words, std::size_t count) {
  constexpr std::size_t WORDS_PER_SUM = 31;
  std::size_t total = 0;
  for (std::size_t begin = 0; begin < count; begin += WORDS_PER_SUM) {
    const std::size_t end = std::min(count, begin + WORDS_PER_SUM);
    std::uint64_t counts = 0;
    for (std::size_t word = begin; word < end; ++word) counts += byte_counts(words[word]);
    total += sum_bytes(counts);
  }
  return total;
}

}  // namespace

LcsBitTable::LcsBitTable(std::span<const LineId> row_ids, std::span<const LineId> column_ids,
                         std::uint32_t distinct_ids)
    : rows_(row_ids.size()),
      columns_(column_ids.size()),
      words_per_row_((column_ids.size() + 63) / 64),
      words_(
          std::make_unique_for_overwrite<std::uint64_t[]>((row_ids.size() + 1) * words_per_row_)) {
  fill(row_ids, column_ids, distinct_ids);
}

std::uint32_t LcsBitTable::cell(std::size_t row, std::size_t column) const {
  const std::uint64_t* words = row_words(row);
  const std::size_t width = columns_ - column;  // bit positions [0, width) are the suffix
  std::size_t set_bits = count_set_bits(words, width / 64);
  if (width % 64 != 0) {
    const std::uint64_t low_bits = (1ull << (width % 64)) - 1;
    set_bits += count_set_bits_of(words[width / 64] & low_bits);
  }
  return static_cast<std::uint32_t>(width - set_bits);
}

void LcsBitTable::fill(std::span<const LineId> row_ids, std::span<const LineId> column_ids,
                       std::uint32_t distinct_ids) {
  const MatchMasks masks(row_ids, column_ids, distinct_ids, words_per_row_);
  std::vector<std::uint64_t> scratch(words_per_row_, 0);
  // The bottom row stands for an empty row suffix: no drops anywhere.
  std::fill_n(row_words(rows_), words_per_row_, ~0ull);
  for (std::size_t row = rows_; row-- > 0;) {
    const LineId id = row_ids[row];
    const std::uint64_t* below = row_words(row + 1);
    std::uint64_t* target = row_words(row);
    const std::span<const std::uint32_t> positions = masks.positions(id);
    if (positions.empty()) {
      std::copy_n(below, words_per_row_, target);
    } else if (const std::uint64_t* dense = masks.dense(id)) {
      advance_row(below, dense, target, words_per_row_);
    } else {
      for (const std::uint32_t position : positions)
        scratch[position / 64] |= 1ull << (position % 64);
      advance_row(below, scratch.data(), target, words_per_row_);
      for (const std::uint32_t position : positions) scratch[position / 64] = 0;
    }
  }
}

}  // namespace quillbar::diff
