// Per-line forms of the engine's results, built from the production functions that make runs.
#include "testlib/line_changes.h"

#include "diff/line_diff.h"
#include "diff/render.h"
#include "diff/table_diff.h"
#include "support/fatal.h"

namespace quillbar::diff::testing {

void expand_runs(std::span<const ChangeRun> runs, std::vector<LineChange>& out) {
  for (const ChangeRun& run : runs) {
    for (const Line line : run.lines) out.push_back({run.kind, line});
  }
}

std::vector<LineChange> diff_lines(std::span<const Line> old_lines, std::span<const Line> new_lines,
                                   std::uint64_t table_cell_limit) {
  std::vector<ChangeRun> runs;
  append_line_diff(old_lines, new_lines, table_cell_limit, runs);
  std::vector<LineChange> out;
  expand_runs(runs, out);
  return out;
}

void expand_ops(std::span<const EditOp> script, std::span<const Line> old_lines,
                std::span<const Line> new_lines, std::vector<LineChange>& out) {
  std::vector<ChangeRun> runs;
  append_op_runs(script, old_lines, new_lines, runs);
  expand_runs(runs, out);
}

void table_diff_entries(std::span<const Line> old_lines, std::span<const Line> new_lines,
                        std::vector<LineChange>& out) {
  std::vector<ChangeRun> runs;
  table_diff(old_lines, new_lines, runs);
  expand_runs(runs, out);
}

std::string render_body(std::span<const LineChange> changes, std::uint32_t context_lines) {
  // One run per entry, each viewing the line inside its entry. With both counts 0 the text
  // ends in exactly this closing line.
  std::vector<ChangeRun> runs;
  runs.reserve(changes.size());
  for (const LineChange& change : changes) runs.push_back({change.kind, {&change.line, 1}});
  constexpr std::string_view CLOSING_LINE = "\n0 added, 0 removed";
  std::string text = render_text(runs, context_lines, HiddenEnds{}, 0, 0);
  support::check_invariant(text.ends_with(CLOSING_LINE), "rendered text without its count line");
  text.resize(text.size() - CLOSING_LINE.size());
  return text;
}

}  // namespace quillbar::diff::testing
