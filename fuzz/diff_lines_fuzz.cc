// Fuzzes the line-diff engine on two line sequences over a small alphabet. For every result:
// both sides rebuild from the entries (as views of the very lines passed in), the number of
// unchanged entries is an LCS length computed here, removals precede additions in every run, and
// the production table diff (the walk from distances or the bit table) equals its 32-bit reference.
// A lowered table limit sends the input through the Myers path and the compaction, whose
// counts must match the table path's.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diff/line.h"
#include "fuzz_support.h"
#include "testlib/line_changes.h"
#include "testlib/line_text.h"
#include "testlib/table_reference.h"

namespace {

using quillbar::diff::ChangeKind;
using quillbar::diff::LineSpan;
using quillbar::diff::testing::LineChange;
using quillbar::diff::testing::LineText;
using quillbar::fuzz::require;

// Table limits that the first byte picks from: 0 and 1 force the Myers path on every range,
// the small ones split inputs between the paths, the last is the production limit.
constexpr std::array<std::uint64_t, 8> CELL_LIMITS = {
    0, 1, 4, 16, 64, 256, 4096, quillbar::diff::TABLE_CELL_LIMIT};

// Longest input looked at: at most 4,095 lines, so (n + 1) * (m + 1) stays below 2,049^2,
// within TABLE_CELL_LIMIT, and the quadratic LCS oracle stays fast.
constexpr std::size_t MAX_INPUT_BYTES = 4096;

// After the first byte (limit and alphabet size), each byte is one line: the top bit picks the
// side, the rest the line's text among `alphabet` short texts (one of them empty). Each line
// has its own place in its side's text, so that entries can be checked to view the exact line
// passed in.
std::array<LineText, 2> decode(const std::uint8_t* data, std::size_t size, std::size_t alphabet) {
  std::array<std::vector<std::string>, 2> pieces;
  for (std::size_t i = 1; i < size; ++i) {
    const std::size_t letter = (data[i] & 0x7F) % alphabet;
    pieces[data[i] >> 7].push_back(letter == 0 ? std::string() : "L" + std::to_string(letter));
  }
  return {LineText(pieces[0]), LineText(pieces[1])};
}

// LCS length by the textbook recurrence, one row at a time.
std::size_t lcs_length(LineSpan a, LineSpan b) {
  std::vector<std::size_t> previous(b.size() + 1, 0);
  std::vector<std::size_t> current(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      current[j] =
          a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

bool same_view(std::string_view a, std::string_view b) {
  return a.data() == b.data() && a.size() == b.size();
}

// Rebuilds both sides from the entries and checks the order inside every run of changes;
// returns the number of unchanged entries.
std::size_t check_script(std::span<const LineChange> changes, LineSpan old_lines,
                         LineSpan new_lines) {
  std::size_t old_at = 0;
  std::size_t new_at = 0;
  std::size_t unchanged = 0;
  bool added_in_run = false;
  for (const LineChange& change : changes) {
    if (change.kind == ChangeKind::Added) {
      require(new_at < new_lines.size() && same_view(change.line, new_lines[new_at]),
              "added entries view the new lines in order");
      ++new_at;
      added_in_run = true;
      continue;
    }
    require(old_at < old_lines.size() && same_view(change.line, old_lines[old_at]),
            "unchanged and removed entries view the old lines in order");
    ++old_at;
    if (change.kind == ChangeKind::Removed) {
      require(!added_in_run, "removals precede additions in every run");
      continue;
    }
    require(change.kind == ChangeKind::Unchanged, "known kind");
    require(new_at < new_lines.size() && new_lines[new_at] == change.line,
            "unchanged entries equal the new line at their place");
    ++new_at;
    ++unchanged;
    added_in_run = false;
  }
  require(old_at == old_lines.size() && new_at == new_lines.size(), "both sides rebuilt whole");
  return unchanged;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > MAX_INPUT_BYTES) return 0;
  const std::uint64_t cell_limit = CELL_LIMITS[data[0] & 7];
  const std::size_t alphabet = 1 + (data[0] >> 3);  // 1 to 32 distinct lines
  const std::array<LineText, 2> sides = decode(data, size, alphabet);
  const LineSpan old_lines = sides[0].lines();
  const LineSpan new_lines = sides[1].lines();

  const std::size_t lcs = lcs_length(old_lines, new_lines);
  const std::vector<LineChange> lowered =
      quillbar::diff::testing::diff_lines(old_lines, new_lines, cell_limit);
  require(check_script(lowered, old_lines, new_lines) == lcs, "minimal at the lowered limit");
  // Every input taken fits the production table, so this is the table path.
  const std::vector<LineChange> table = quillbar::diff::testing::diff_lines(old_lines, new_lines);
  require(check_script(table, old_lines, new_lines) == lcs, "minimal on the table path");

  std::vector<LineChange> packed;
  std::vector<LineChange> reference;
  quillbar::diff::testing::table_diff_entries(old_lines, new_lines, packed);
  quillbar::diff::testing::table_diff_reference(old_lines, new_lines, reference);
  require(packed == reference, "bit-packed table diff equals the 32-bit reference");
  return 0;
}
