// Per-line forms of the engine's results, built from the production functions that make runs.
#include "testlib/line_changes.h"

#include <algorithm>

#include "diff/change_runs.h"
#include "diff/line_diff.h"
#include "diff/render.h"
#include "diff/table_diff.h"
#include "diff/table_support.h"
#include "support/fatal.h"

namespace quillbar::diff::testing {

// Expands the engine's runs into one entry per line, and for rendering wraps entries back into
// runs of one line. The line diff, the op script and the table diff each collect runs in a local
// vector and share one expansion, which appends and leaves earlier entries of the output in place.
// Entries are views, so the texts behind the spans must outlive them.
void expand_runs(std::span<const ChangeRun> runs, std::vector<LineChange>& out) {
  for (const ChangeRun& run : runs) {
    for (std::size_t i = 0; i < run.lines.size(); ++i) out.push_back({run.kind, run.lines[i]});
  }
}

std::vector<LineChange> diff_lines(LineSpan old_lines, LineSpan new_lines,
                                   std::uint64_t table_cell_limit) {
  std::size_t prefix = 0;
  while (prefix < old_lines.size() && prefix < new_lines.size() &&
         old_lines[prefix] == new_lines[prefix]) {
    ++prefix;
  }
  const LineSpan old_rest = old_lines.subspan(prefix);
  const LineSpan new_rest = new_lines.subspan(prefix);
  std::vector<ChangeRun> runs;
  append_run(runs, ChangeKind::Unchanged, old_lines.first(prefix));
  std::size_t suffix = 0;
  // A caller can lower the limit but not raise it above the engine's own.
  const std::uint64_t cell_limit = std::min(table_cell_limit, TABLE_CELL_LIMIT);
  // A shared tail stays in when the table fits, since stripping it can change the pairing: old b,
  // a, b against new a, b, b gives -b =a =b +b, but with the last b set aside the added b comes
  // before it.
  if (!table_cells_fit(old_rest.size(), new_rest.size(), cell_limit)) {
    // Counting within the rests keeps the suffix off the prefix: for a against a, a the prefix
    // takes the only old line and the suffix stays 0.
    while (suffix < old_rest.size() && suffix < new_rest.size() &&
           old_rest[old_rest.size() - 1 - suffix] == new_rest[new_rest.size() - 1 - suffix]) {
      ++suffix;
    }
  }
  const LineSpan old_middle = old_rest.first(old_rest.size() - suffix);
  const LineSpan new_middle = new_rest.first(new_rest.size() - suffix);
  append_middle_diff(old_middle, new_middle,
                     middle_route(old_middle.size(), new_middle.size(), cell_limit), runs);
  append_run(runs, ChangeKind::Unchanged, old_rest.last(suffix));
  std::vector<LineChange> out;
  expand_runs(runs, out);
  return out;
}

void expand_ops(std::span<const EditOp> script, LineSpan old_lines, LineSpan new_lines,
                std::vector<LineChange>& out) {
  std::vector<ChangeRun> runs;
  append_op_runs(script, old_lines, new_lines, runs);
  expand_runs(runs, out);
}

void table_diff_entries(LineSpan old_lines, LineSpan new_lines, std::vector<LineChange>& out) {
  std::vector<ChangeRun> runs;
  table_diff(old_lines, new_lines, runs);
  expand_runs(runs, out);
}

std::string render_body(std::span<const LineChange> changes, std::uint32_t context_lines) {
  // One run per entry, each a record of the whole of the entry's line measured from the line's
  // own first byte. With both counts 0 the text ends in exactly this closing line.
  std::vector<Line> records;
  records.reserve(changes.size());
  for (const LineChange& change : changes) {
    records.push_back(Line{0, static_cast<std::uint32_t>(change.line.size())});
  }
  std::vector<ChangeRun> runs;
  runs.reserve(changes.size());
  // The spans point at elements of the records vector, so it must be complete before this loop and
  // stay unchanged until the text is rendered.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    runs.push_back({changes[i].kind, LineSpan(changes[i].line.data(), {&records[i], 1})});
  }
  constexpr std::string_view CLOSING_LINE = "\n0 added, 0 removed";
  std::string text = render_text(runs, context_lines, HiddenEnds{}, 0, 0);
  // Without this check a shorter text would make the subtraction below wrap around.
  support::check_invariant(text.ends_with(CLOSING_LINE), "rendered text without its count line");
  text.resize(text.size() - CLOSING_LINE.size());
  return text;
}

}  // namespace quillbar::diff::testing
