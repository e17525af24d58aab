// Fuzzes the two ways the Myers diff finds its split points: the middle-snake search and the
// row sweeps must give the very same script for every input, and the sweeps must always find
// the search's split. The first byte picks the alphabet; each later byte is one line, its top
// bit picking the side and the rest its id among the alphabet's.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "diff/line.h"
#include "diff/myers.h"
#include "fuzz_support.h"

namespace {

using quillbar::diff::EditOp;
using quillbar::diff::LineId;
using quillbar::diff::MyersSearchCounts;
using quillbar::diff::MyersSplitMethod;
using quillbar::fuzz::require;

// Ten thousand lines at most: past two stripes of the sweeps' 4,096 old lines.
constexpr std::size_t MAX_INPUT_BYTES = 10'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > MAX_INPUT_BYTES) return 0;
  const LineId alphabet = 1 + data[0] % 128;
  std::vector<LineId> sides[2];
  // Ids dense from 0 in order of first appearance, as interning hands them out.
  std::vector<LineId> dense(128, UINT32_MAX);
  LineId next_id = 0;
  for (std::size_t i = 1; i < size; ++i) {
    LineId& id = dense[(data[i] & 0x7F) % alphabet];
    if (id == UINT32_MAX) id = next_id++;
    sides[data[i] >> 7].push_back(id);
  }
  MyersSearchCounts searched;
  MyersSearchCounts swept;
  const std::vector<EditOp> expected =
      quillbar::diff::myers_diff(sides[0], sides[1], MyersSplitMethod::Search, searched);
  const std::vector<EditOp> script =
      quillbar::diff::myers_diff(sides[0], sides[1], MyersSplitMethod::Rows, swept);
  require(script == expected, "row sweeps give another script than the search");
  require(swept.row_splits == swept.forward_splits + swept.backward_splits,
          "a range was split by the search, not from rows");
  require(swept.forward_splits == searched.forward_splits &&
              swept.backward_splits == searched.backward_splits,
          "row sweeps split in another direction than the search");
  return 0;
}
