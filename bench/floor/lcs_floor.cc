// Bit-parallel LCS length over lines. The common prefix and suffix are stripped first (any diff
// does that), the old lines are interned, and each new line is one row step over a bit row V of
// the old lines: V' = (V + (V & M)) | (V & ~M), where M marks the old lines equal to the new
// line; the LCS is the number of zero bits of V at the end. Rows of new lines that the old text
// lacks are skipped (M is empty, so the step leaves V as it is). M comes from a stored mask for
// a line that occurs often in the old text and is set bit by bit, then cleared, for the others,
// so memory stays at a few rows whatever the number of distinct lines.
#include "lcs_floor.h"

#include <bit>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diff/lcs_bits.h"

namespace bench_floor {
namespace {

using Word = std::uint64_t;
constexpr std::size_t WORD_BITS = 64;
constexpr std::uint32_t ABSENT = 0xFFFFFFFFu;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The old lines' ids, each line's positions grouped by id (offsets[id]..offsets[id + 1] in
// positions), and the new lines' ids (ABSENT where the old text lacks the line).
struct Interned {
  std::vector<std::uint32_t> new_ids;
  std::vector<std::size_t> offsets;
  std::vector<std::uint32_t> positions;
};

Interned intern(const std::string_view* old_lines, std::size_t old_count,
                const std::string_view* new_lines, std::size_t new_count) {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(old_count);
  std::vector<std::uint32_t> old_ids(old_count);
  for (std::size_t i = 0; i < old_count; ++i)
    old_ids[i] =
        ids.try_emplace(old_lines[i], static_cast<std::uint32_t>(ids.size())).first->second;
  Interned out;
  out.new_ids.resize(new_count);
  for (std::size_t j = 0; j < new_count; ++j) {
    const auto found = ids.find(new_lines[j]);
    out.new_ids[j] = found == ids.end() ? ABSENT : found->second;
  }
  // Counting sort of the old positions by id.
  out.offsets.assign(ids.size() + 1, 0);
  for (const std::uint32_t id : old_ids) ++out.offsets[id + 1];
  for (std::size_t id = 0; id < ids.size(); ++id) out.offsets[id + 1] += out.offsets[id];
  out.positions.resize(old_count);
  std::vector<std::size_t> next(out.offsets.begin(), out.offsets.end() - 1);
  for (std::size_t i = 0; i < old_count; ++i)
    out.positions[next[old_ids[i]]++] = static_cast<std::uint32_t>(i);
  return out;
}

// One row step over all words: V' = (V + (V & M)) | (V & ~M), the sum carried across words.
// It is the module's own step (diff/lcs_bits.h), with the carry kept in the flags on x86-64:
// the floor is the cost of the best pass, not of a slower one.
void row_step(Word* row, const Word* match, std::size_t words) {
  Word carry = 0;
  quillbar::diff::lcs_row_step(row, match, row, words, carry);
}

}  // namespace

std::uint64_t lcs_length(std::string_view old_text, std::string_view new_text) {
  const std::vector<std::string_view> old_lines = split_lines(old_text);
  const std::vector<std::string_view> new_lines = split_lines(new_text);
  std::size_t prefix = 0;
  while (prefix < old_lines.size() && prefix < new_lines.size() &&
         old_lines[prefix] == new_lines[prefix])
    ++prefix;
  std::size_t suffix = 0;
  while (suffix < old_lines.size() - prefix && suffix < new_lines.size() - prefix &&
         old_lines[old_lines.size() - 1 - suffix] == new_lines[new_lines.size() - 1 - suffix])
    ++suffix;
  const std::size_t old_count = old_lines.size() - prefix - suffix;
  const std::size_t new_count = new_lines.size() - prefix - suffix;
  if (old_count == 0 || new_count == 0) return prefix + suffix;

  const Interned interned =
      intern(old_lines.data() + prefix, old_count, new_lines.data() + prefix, new_count);
  const std::size_t words = (old_count + WORD_BITS - 1) / WORD_BITS;
  // A line with more occurrences than a row has words costs more to set bit by bit than its
  // stored mask costs to keep: at most 64 lines qualify, so the masks take at most 64 rows.
  std::vector<std::uint32_t> mask_of(interned.offsets.size() - 1, ABSENT);
  std::vector<Word> masks;
  for (std::size_t id = 0; id + 1 < interned.offsets.size(); ++id) {
    if (interned.offsets[id + 1] - interned.offsets[id] <= words) continue;
    mask_of[id] = static_cast<std::uint32_t>(masks.size() / words);
    masks.resize(masks.size() + words, 0);
    Word* mask = masks.data() + mask_of[id] * words;
    for (std::size_t at = interned.offsets[id]; at < interned.offsets[id + 1]; ++at)
      mask[interned.positions[at] / WORD_BITS] |= Word{1} << (interned.positions[at] % WORD_BITS);
  }
  std::vector<Word> row(words, ~Word{0});
  std::vector<Word> scratch(words, 0);
  for (const std::uint32_t id : interned.new_ids) {
    if (id == ABSENT) continue;
    if (mask_of[id] != ABSENT) {
      row_step(row.data(), masks.data() + mask_of[id] * words, words);
      continue;
    }
    const std::uint32_t* first = interned.positions.data() + interned.offsets[id];
    const std::uint32_t* last = interned.positions.data() + interned.offsets[id + 1];
    for (const std::uint32_t* at = first; at != last; ++at)
      scratch[*at / WORD_BITS] |= Word{1} << (*at % WORD_BITS);
    row_step(row.data(), scratch.data(), words);
    for (const std::uint32_t* at = first; at != last; ++at) scratch[*at / WORD_BITS] = 0;
  }
  // Zero bits among the first old_count bits; the bits past them never reach those below.
  std::uint64_t ones = 0;
  for (std::size_t w = 0; w + 1 < words; ++w) ones += std::popcount(row[w]);
  const std::size_t tail_bits = old_count - (words - 1) * WORD_BITS;
  const Word tail_mask = tail_bits == WORD_BITS ? ~Word{0} : (Word{1} << tail_bits) - 1;
  ones += std::popcount(row[words - 1] & tail_mask);
  return prefix + suffix + (old_count - ones);
}

}  // namespace bench_floor
