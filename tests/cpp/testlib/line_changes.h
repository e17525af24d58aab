// One entry per line: the form of a diff that tests and fuzzers compare and print. The engine
// itself only hands out runs (ChangeRun); these helpers expand them and run each stage of the
// engine with a per-line result.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diff/edit_op.h"
#include "diff/line.h"

namespace quillbar::diff::testing {

// One entry of a diff. Unchanged and Removed entries view old lines, Added entries new lines.
struct LineChange {
  ChangeKind kind;
  std::string_view line;

  friend bool operator==(const LineChange&, const LineChange&) = default;
};

// Appends one LineChange per entry of `runs` to `out`.
void expand_runs(std::span<const ChangeRun> runs, std::vector<LineChange>& out);

// A minimal diff of two whole line sequences, as the comparison of two texts makes it: the
// common prefix stripped, the table over the rest when it fits `table_cell_limit`, else the
// common suffix stripped too and the middle through the engine's driver.
std::vector<LineChange> diff_lines(LineSpan old_lines, LineSpan new_lines,
                                   std::uint64_t table_cell_limit = TABLE_CELL_LIMIT);

// The entries of a folded script; a Replaced op lists its removals first.
void expand_ops(std::span<const EditOp> script, LineSpan old_lines, LineSpan new_lines,
                std::vector<LineChange>& out);

// Appends the entries of the production table diff.
void table_diff_entries(LineSpan old_lines, LineSpan new_lines, std::vector<LineChange>& out);

// The rendered body of a change list, one run per entry: the result text without its closing
// count line.
std::string render_body(std::span<const LineChange> changes, std::uint32_t context_lines);

}  // namespace quillbar::diff::testing
