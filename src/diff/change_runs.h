// Building lists of ChangeRun. A list of runs stands for the entries of its runs
// in order; joining two runs whose lines are adjacent in memory, and cut from one text, keeps
// exactly those entries.
#pragma once

#include <span>
#include <vector>

#include "diff/line.h"

namespace quillbar::diff {

// Appends the entries of `lines` with `kind`, extending the last run when it has the same
// kind and its lines end where `lines` begin. Empty spans append nothing.
inline void append_run(std::vector<ChangeRun>& runs, ChangeKind kind, LineSpan lines) {
  if (lines.empty()) return;
  if (!runs.empty()) {
    ChangeRun& last = runs.back();
    const std::span<const Line> records = last.lines.records();
    if (last.kind == kind && last.lines.base() == lines.base() &&
        records.data() + records.size() == lines.records().data()) {
      last.lines = LineSpan(lines.base(), {records.data(), records.size() + lines.size()});
      return;
    }
  }
  runs.push_back({kind, lines});
}

}  // namespace quillbar::diff
