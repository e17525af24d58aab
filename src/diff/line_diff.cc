// The engine's driver: the route of a middle whose common ends the caller has already cut off,
// and the one-sided runs, the table diff or the Myers path (raw script, compaction, folding,
// runs) it leads to. Every path appends runs of lines, never one entry per line, so the result's
// size follows the number of changes rather than the length of the texts.
#include "diff/line_diff.h"

#include <optional>

#include "diff/change_runs.h"
#include "diff/compact.h"
#include "diff/interning.h"
#include "diff/myers.h"
#include "diff/table_diff.h"
#include "diff/table_support.h"
#include "support/fatal.h"

namespace quillbar::diff {

namespace {

// The Myers path over ranges too large for a table; the script's indices are relative to the
// two ranges. Ranges without a common line take linear time: their raw script has no
// unchanged op, so compaction and folding would turn it into one replacement anyway.
void myers_path(LineSpan old_lines, LineSpan new_lines, std::vector<ChangeRun>& out) {
  const InternedLines ids = intern_lines(old_lines, new_lines);
  if (!shares_a_line(ids)) {
    append_run(out, ChangeKind::Removed, old_lines);
    append_run(out, ChangeKind::Added, new_lines);
    return;
  }
  std::vector<EditOp> script = myers_diff(ids.old_ids, ids.new_ids);
  compact_ops(script, ids.old_ids, ids.new_ids);
  append_op_runs(fold_ops(script), old_lines, new_lines, out);
}

// A slice of `lines` that must lie inside it; a range past the end is a broken script.
LineSpan checked_range(LineSpan lines, std::uint64_t start, std::uint64_t count) {
  support::check_invariant(start <= lines.size() && count <= lines.size() - start,
                           "edit op range past the end of its lines");
  return lines.subspan(start, count);
}

}  // namespace

MiddleRoute middle_route(std::uint64_t old_count, std::uint64_t new_count,
                         std::uint64_t cell_limit) {
  // A larger limit would let the table outgrow the memory it is sized for.
  support::check_invariant(cell_limit <= TABLE_CELL_LIMIT, "table cell limit above its maximum");
  if (old_count == 0 || new_count == 0) return MiddleRoute::OneSided;
  return table_cells_fit(old_count, new_count, cell_limit) ? MiddleRoute::Table
                                                           : MiddleRoute::Myers;
}

void append_middle_diff(LineSpan old_middle, LineSpan new_middle, MiddleRoute route,
                        std::vector<ChangeRun>& out) {
  switch (route) {
    case MiddleRoute::OneSided:
      // What the table's tails and the Myers path give for a middle with an empty side.
      append_run(out, ChangeKind::Removed, old_middle);
      append_run(out, ChangeKind::Added, new_middle);
      return;
    case MiddleRoute::Table:
      table_diff(old_middle, new_middle, out);
      return;
    case MiddleRoute::Myers:
      myers_path(old_middle, new_middle, out);
      return;
  }
}

namespace {

// Appends the folded ops of a script to `out`, holding back the pending unchanged run, or the
// pending removal and addition, until an op of the other sort ends them. Either the unchanged
// run or the two change slots are empty.
class FoldedOpWriter {
 public:
  explicit FoldedOpWriter(std::vector<EditOp>& out) : out_(out) {}

  void take(const EditOp& op) {
    switch (op.kind) {
      case EditKind::Unchanged:
        flush_changes();
        extend(unchanged_, op, op.old_count);
        return;
      case EditKind::Removed:
        flush_unchanged();
        extend(removal_, op, op.old_count);
        return;
      case EditKind::Added:
        flush_unchanged();
        extend(addition_, op, op.new_count);
        return;
      case EditKind::Replaced:
        break;
    }
    support::fatal("replaced op in a compacted script");
  }

  void finish() {
    flush_unchanged();
    flush_changes();
  }

 private:
  // A pending op keeps the start fields of the first op it took in; only lengths grow.
  static void extend(std::optional<EditOp>& slot, const EditOp& op, std::uint64_t length) {
    if (!slot) {
      slot = op;
    } else if (op.kind == EditKind::Added) {
      slot->new_count += length;
    } else if (op.kind == EditKind::Removed) {
      slot->old_count += length;
    } else {
      slot->old_count += length;
      slot->new_count += length;
    }
  }

  void flush_unchanged() {
    if (unchanged_) out_.push_back(*unchanged_);
    unchanged_.reset();
  }

  void flush_changes() {
    if (removal_ && addition_) {
      out_.push_back(EditOp::replaced(removal_->old_start, removal_->old_count,
                                      addition_->new_start, addition_->new_count));
    } else if (removal_) {
      out_.push_back(*removal_);
    } else if (addition_) {
      out_.push_back(*addition_);
    }
    removal_.reset();
    addition_.reset();
  }

  std::vector<EditOp>& out_;
  std::optional<EditOp> unchanged_;
  std::optional<EditOp> removal_;
  std::optional<EditOp> addition_;
};

}  // namespace

std::vector<EditOp> fold_ops(std::span<const EditOp> script) {
  std::vector<EditOp> folded;
  folded.reserve(script.size());
  FoldedOpWriter writer(folded);
  for (const EditOp& op : script) writer.take(op);
  writer.finish();
  return folded;
}

void append_op_runs(std::span<const EditOp> script, LineSpan old_lines, LineSpan new_lines,
                    std::vector<ChangeRun>& out) {
  for (const EditOp& op : script) {
    switch (op.kind) {
      case EditKind::Unchanged:
        // The new side is never read, but a script whose new range overruns is still broken.
        checked_range(new_lines, op.new_start, op.new_count);
        append_run(out, ChangeKind::Unchanged,
                   checked_range(old_lines, op.old_start, op.old_count));
        break;
      case EditKind::Removed:
        append_run(out, ChangeKind::Removed, checked_range(old_lines, op.old_start, op.old_count));
        break;
      case EditKind::Added:
        append_run(out, ChangeKind::Added, checked_range(new_lines, op.new_start, op.new_count));
        break;
      case EditKind::Replaced:
        append_run(out, ChangeKind::Removed, checked_range(old_lines, op.old_start, op.old_count));
        append_run(out, ChangeKind::Added, checked_range(new_lines, op.new_start, op.new_count));
        break;
    }
  }
}

}  // namespace quillbar::diff
