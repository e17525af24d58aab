// The plain table diff over a full 32-bit longest-common-subsequence table. It is the oracle
// that the bit-packed production table diff is checked against, built into the tests, the
// fuzzers and the native table benchmark only.
#pragma once

#include <span>
#include <vector>

#include "diff/line.h"
#include "testlib/line_changes.h"

namespace quillbar::diff::testing {

// Appends the same per-line script as table_diff, computed with one 32-bit cell per table
// entry. It takes ranges of any size, so that tests can ask what a table would give above
// TABLE_CELL_LIMIT; its memory is 4 * (old_lines.size() + 1) * (new_lines.size() + 1) bytes.
void table_diff_reference(LineSpan old_lines, LineSpan new_lines, std::vector<LineChange>& out);

}  // namespace quillbar::diff::testing
