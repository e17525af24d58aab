// Compaction of a raw Myers script: each Removed, then each Added group slides up and then down
// along matching lines, merging with groups of its kind and trading places with groups of the
// other kind. Every verb keeps the old ranges of Unchanged and Removed ops tiling the old
// sequence, the new ranges of Unchanged and Added ops tiling the new one, and the line counts.
#include "diff/compact.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "diff/compact_verbs.h"
#include "support/fatal.h"

namespace quillbar::diff::compaction {
namespace {

using support::check_invariant;

// ---- group lines ------------------------------------------------------------------------
// A group's lines are its old range when Removed and its new range when Added. Those fields
// stay exact through exchanges; only the start of the group's empty range goes stale.

std::uint64_t group_start(const EditOp& group) {
  return group.kind == EditKind::Removed ? group.old_start : group.new_start;
}
std::span<const LineId> group_lines(const Sequences& lines, const EditOp& group) {
  const std::span<const LineId> ids =
      group.kind == EditKind::Removed ? lines.old_ids : lines.new_ids;
  check_invariant(group_start(group) + group_length(group) <= ids.size(),
                  "compaction: group lines past the end of their sequence");
  return ids.subspan(group_start(group), group_length(group));
}
// An Unchanged op's old and new lines are equal, so its old lines stand for both.
std::span<const LineId> unchanged_lines(const Sequences& lines, const EditOp& run) {
  check_invariant(run.kind == EditKind::Unchanged && run.old_end() <= lines.old_ids.size(),
                  "compaction: unchanged run past the end of the old sequence");
  return lines.old_ids.subspan(run.old_start, run.old_count);
}

}  // namespace

std::uint64_t group_length(const EditOp& group) {
  return group.kind == EditKind::Removed ? group.old_count : group.new_count;
}

// ---- slide lengths ----------------------------------------------------------------------
// A Removed group slides on its own old lines exactly as an Added group does on its new lines,
// so removals gather and settle as low as additions do (a length of 0 would leave them where
// the search put them). The script stays valid: sliding by k pairs the group's k end lines
// with the k lines of the neighbouring run that equal them, and the run that takes them starts,
// in the group's own sequence, at the group's exact range and, in the other sequence, at the
// neighbour's edge, never at the group's possibly stale empty-range start. So both tilings
// and all counts are kept for either kind.

// Lines at the end of `run` that equal the lines at the end of `group`.
std::uint64_t slide_length_up(const Sequences& lines, const EditOp& run, const EditOp& group) {
  const std::span<const LineId> above = unchanged_lines(lines, run);
  const std::span<const LineId> own = group_lines(lines, group);
  const auto mismatch = std::mismatch(above.rbegin(), above.rend(), own.rbegin(), own.rend());
  return static_cast<std::uint64_t>(mismatch.first - above.rbegin());
}

// Lines at the start of `run` that equal the lines at the start of `group`.
std::uint64_t slide_length_down(const Sequences& lines, const EditOp& group, const EditOp& run) {
  const std::span<const LineId> below = unchanged_lines(lines, run);
  const std::span<const LineId> own = group_lines(lines, group);
  const auto mismatch = std::mismatch(below.begin(), below.end(), own.begin(), own.end());
  return static_cast<std::uint64_t>(mismatch.first - below.begin());
}

// ---- field changes ----------------------------------------------------------------------

void move_up(EditOp& op, std::uint64_t n) {
  op.old_start -= n;
  op.new_start -= n;
}
void move_down(EditOp& op, std::uint64_t n) {
  op.old_start += n;
  op.new_start += n;
}
void grow_at_start(EditOp& run, std::uint64_t n) {
  move_up(run, n);
  run.old_count += n;
  run.new_count += n;
}
void shrink_at_start(EditOp& run, std::uint64_t n) {
  move_down(run, n);
  run.old_count -= n;
  run.new_count -= n;
}
void shrink_at_end(EditOp& run, std::uint64_t n) {
  run.old_count -= n;
  run.new_count -= n;
}
void grow_at_end(EditOp& op, std::uint64_t n) {
  if (op.kind != EditKind::Added) op.old_count += n;
  if (op.kind != EditKind::Removed) op.new_count += n;
}

// The run of `count` lines that follows `group` once it has slid up by `count` past `above`:
// in the group's own sequence it starts where the group's lines now end, in the other one
// where `above` now ends (the group's stale start field is never read).
EditOp run_after_slide_up(const EditOp& above, const EditOp& group, std::uint64_t count) {
  const bool removed = group.kind == EditKind::Removed;
  return EditOp::unchanged((removed ? group.old_end() : above.old_end()) - count,
                           (removed ? above.new_end() : group.new_end()) - count, count);
}

// The run of `count` lines that precedes `group` once it has slid down past `below`.
EditOp run_before_slide_down(const EditOp& group, const EditOp& below, std::uint64_t count) {
  const bool removed = group.kind == EditKind::Removed;
  return EditOp::unchanged(removed ? group.old_start : below.old_start,
                           removed ? below.new_start : group.new_start, count);
}

// A neighbour of a group is an Unchanged run or a group; a Replaced op never reaches here.
void check_neighbour(const EditOp& neighbour) {
  check_invariant(is_group(neighbour), "compaction: a group borders a Replaced op");
}

}  // namespace quillbar::diff::compaction

namespace quillbar::diff {
namespace {

using compaction::Sequences;

// ---- the linear cursor ------------------------------------------------------------------
// GapCursor keeps the ops above and below the cursor in two stacks, so that every edit is O(1)
// and a whole compaction pass is linear.

class GapCursor {
 public:
  // Takes the script over; `advance` must be called before the first op is current.
  explicit GapCursor(std::vector<EditOp>&& script) : below_(std::move(script)) {
    std::reverse(below_.begin(), below_.end());
    above_.reserve(below_.size());
  }

  // Moves the cursor to the next op; false (and every op above) once none is left.
  bool advance() {
    if (has_current_) above_.push_back(current_);
    has_current_ = !below_.empty();
    if (has_current_) {
      current_ = below_.back();
      below_.pop_back();
    }
    return has_current_;
  }
  // The script, once `advance` has returned false.
  std::vector<EditOp> take_script() && { return std::move(above_); }

  EditOp& current() { return current_; }
  bool has_above() const { return !above_.empty(); }
  EditOp& above() { return above_.back(); }
  bool has_below() const { return !below_.empty(); }
  EditOp& below() { return below_.back(); }

  void erase_above() { above_.pop_back(); }
  void erase_below() { below_.pop_back(); }
  void insert_above(const EditOp& op) { above_.push_back(op); }
  void insert_below(const EditOp& op) { below_.push_back(op); }
  void exchange_above() {
    below_.push_back(above_.back());
    above_.pop_back();
  }
  void exchange_below() {
    above_.push_back(below_.back());
    below_.pop_back();
  }
  void erase_current_step_up() {
    current_ = above_.back();
    above_.pop_back();
  }

 private:
  std::vector<EditOp> above_;  // in script order; back() is the op just above the cursor
  EditOp current_{};
  bool has_current_ = false;
  std::vector<EditOp> below_;  // in reverse order; back() is the op just below the cursor
};

// Slides every group of `kind` up, then down, visiting the script's ops in order once.
void compact_pass(std::vector<EditOp>& script, const Sequences& lines, EditKind kind) {
  GapCursor cursor(std::move(script));
  while (cursor.advance()) {
    if (cursor.current().kind != kind) continue;
    compaction::slide_up(cursor, lines);
    compaction::slide_down(cursor, lines);
  }
  script = std::move(cursor).take_script();
}

}  // namespace

void compact_ops(std::vector<EditOp>& script, std::span<const LineId> old_ids,
                 std::span<const LineId> new_ids) {
  const Sequences lines{old_ids, new_ids};
  compact_pass(script, lines, EditKind::Removed);
  compact_pass(script, lines, EditKind::Added);
}

}  // namespace quillbar::diff
