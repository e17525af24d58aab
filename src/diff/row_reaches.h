// The furthest reaches of a Myers search round, read off bit-parallel LCS rows instead of being
// searched for. A forward Myers search of old against new ids reaches, in round t on diagonal
// k = x - y, the largest x whose point (x, x - k) has an edit distance of at most t from the
// start, where the grid is taken to go on past both ends with lines that match nothing (the
// search does not clamp its reaches). Edit distances along a diagonal never fall, so that
// largest x is where the distance of the diagonal's points first rises above t. The rows of
// the LCS table give every point's distance, 64 old lines per machine word, in time
// proportional to the area of the grid rather than to its width times the number of edits,
// which wins where two long ranges have little in common.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "diff/line.h"

namespace quillbar::diff {

// The reaches of one round t >= 0 of a forward search: the x of diagonal k for
// k = -t, -t + 2, ..., t.
class RoundReaches {
 public:
  explicit RoundReaches(std::int64_t round)
      : round_(round), reaches_(static_cast<std::size_t>(round) + 1, kUnset) {}

  std::int64_t round() const { return round_; }
  // The reach of diagonal k, where -round <= k <= round and k has the round's parity.
  std::int64_t at(std::int64_t k) const { return reaches_[index(k)]; }

 private:
  friend class RowSweep;
  static constexpr std::int64_t kUnset = -1;

  std::size_t index(std::int64_t k) const { return static_cast<std::size_t>((k + round_) / 2); }

  std::int64_t round_;
  std::vector<std::int64_t> reaches_;
};

// Working memory of row sweeps, kept from one sweep to the next so that a sweep allocates
// only where it needs more than any sweep before it.
struct RowScratch {
  // Per id: whether it occurs among the new lines, and the index of its match mask in the
  // current stripe (0, the empty mask, for none). Both are all zero between sweeps.
  std::vector<std::uint8_t> in_new;
  std::vector<std::uint32_t> mask_row;
  std::vector<LineId> masked_ids;
  std::vector<std::uint64_t> masks;
  // Per row: the carry into the current stripe, and the row's clear bits before the stripe.
  std::vector<std::uint8_t> carries;
  std::vector<std::int64_t> row_counts;
  // The last row's bits, and its clear bits before each of its words.
  std::vector<std::uint64_t> last_row;
  std::vector<std::int64_t> last_row_counts;
};

// Fills each of `rounds` (at most two) with the reaches of a forward Myers search of
// `old_ids` against `new_ids`, and returns the length of their longest common subsequence.
// With no rounds it only measures that length. Ids must be below `id_limit`. Nothing when the
// rows contradict what the reaches rest on (a diagonal with two points where the distance
// rises past the round, or a far edge beyond it): the tests hold that this never happens, and
// the caller then falls back to the search rather than trust the reaches.
std::optional<std::uint64_t> reaches_from_rows(std::span<const LineId> old_ids,
                                               std::span<const LineId> new_ids, LineId id_limit,
                                               std::span<RoundReaches> rounds, RowScratch& scratch);

// The word operations one sweep of reaches_from_rows costs, for choosing between it and a
// search.
inline std::uint64_t row_sweep_words(std::uint64_t old_count, std::uint64_t new_count) {
  return new_count * ((old_count + 63) / 64);
}

}  // namespace quillbar::diff
