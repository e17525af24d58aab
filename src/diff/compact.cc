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

#include "support/fatal.h"

namespace quillbar::diff {
namespace {

using support::check_invariant;

struct Sequences {
  std::span<const LineId> old_ids;
  std::span<const LineId> new_ids;
};

bool is_group(const EditOp& op) {
  return op.kind == EditKind::Removed || op.kind == EditKind::Added;
}

// ---- group lines ------------------------------------------------------------------------
// A group's lines are its old range when Removed and its new range when Added. Those fields
// stay exact through exchanges; only the start of the group's empty range goes stale.

std::uint64_t group_start(const EditOp& group) {
  return group.kind == EditKind::Removed ? group.old_start : group.new_start;
}
std::uint64_t group_length(const EditOp& group) {
  return group.kind == EditKind::Removed ? group.old_count : group.new_count;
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

// ---- cursors ----------------------------------------------------------------------------
// The verbs below see the script through a cursor on the group: the op at the cursor, its
// neighbours, and edits next to it. VectorCursor edits a vector in place (each insertion or
// removal shifts the ops behind it); GapCursor keeps the ops above and below the cursor in two
// stacks, so that every edit is O(1) and a whole compaction pass is linear.

class VectorCursor {
 public:
  VectorCursor(std::vector<EditOp>& script, std::size_t position)
      : script_(script), position_(position) {
    check_invariant(position < script.size(), "compaction: position past the end of the script");
  }
  std::size_t position() const { return position_; }

  EditOp& current() { return script_[position_]; }
  bool has_above() const { return position_ >= 1; }
  EditOp& above() { return script_[position_ - 1]; }
  bool has_below() const { return position_ + 1 < script_.size(); }
  EditOp& below() { return script_[position_ + 1]; }

  void erase_above() { script_.erase(at(--position_)); }
  void erase_below() { script_.erase(at(position_ + 1)); }
  void insert_above(const EditOp& op) { script_.insert(at(position_++), op); }
  void insert_below(const EditOp& op) { script_.insert(at(position_ + 1), op); }
  void exchange_above() {
    std::swap(script_[position_ - 1], script_[position_]);
    --position_;
  }
  void exchange_below() {
    std::swap(script_[position_], script_[position_ + 1]);
    ++position_;
  }
  // Drops the current op; the op above becomes current.
  void erase_current_step_up() { script_.erase(at(position_--)); }

 private:
  std::vector<EditOp>::iterator at(std::size_t index) {
    return script_.begin() + static_cast<std::ptrdiff_t>(index);
  }

  std::vector<EditOp>& script_;
  std::size_t position_;
};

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

// ---- slides -----------------------------------------------------------------------------

// One step of the group up past the Unchanged run above it; false when it cannot move.
template <typename Cursor>
bool slide_up_past_run(Cursor& cursor, const Sequences& lines) {
  const std::uint64_t count = slide_length_up(lines, cursor.above(), cursor.current());
  if (count == 0) {
    if (!cursor.above().empty()) return false;
    cursor.erase_above();
    return true;
  }
  const EditOp moved = run_after_slide_up(cursor.above(), cursor.current(), count);
  if (cursor.has_below() && cursor.below().kind == EditKind::Unchanged) {
    grow_at_start(cursor.below(), count);
  } else {
    cursor.insert_below(moved);
  }
  move_up(cursor.current(), count);
  shrink_at_end(cursor.above(), count);
  if (cursor.above().empty()) cursor.erase_above();
  return true;
}

// One step of the group down past the Unchanged run below it; false when it cannot move.
template <typename Cursor>
bool slide_down_past_run(Cursor& cursor, const Sequences& lines) {
  const std::uint64_t count = slide_length_down(lines, cursor.current(), cursor.below());
  if (count == 0) {
    if (!cursor.below().empty()) return false;
    cursor.erase_below();
    return true;
  }
  const EditOp moved = run_before_slide_down(cursor.current(), cursor.below(), count);
  if (cursor.has_above() && cursor.above().kind == EditKind::Unchanged) {
    grow_at_end(cursor.above(), count);
  } else {
    cursor.insert_above(moved);
  }
  move_down(cursor.current(), count);
  shrink_at_start(cursor.below(), count);
  if (cursor.below().empty()) cursor.erase_below();
  return true;
}

// A neighbour of a group is an Unchanged run or a group; a Replaced op never reaches here.
void check_neighbour(const EditOp& neighbour) {
  check_invariant(is_group(neighbour), "compaction: a group borders a Replaced op");
}

template <typename Cursor>
void slide_up_at(Cursor& cursor, const Sequences& lines) {
  check_invariant(is_group(cursor.current()), "compaction: slide of an op that is no group");
  while (cursor.has_above()) {
    if (cursor.above().kind == EditKind::Unchanged) {
      if (!slide_up_past_run(cursor, lines)) return;
      continue;
    }
    check_neighbour(cursor.above());
    if (cursor.above().kind == cursor.current().kind) {
      // Merge: the group above takes in this one's lines and becomes the group.
      grow_at_end(cursor.above(), group_length(cursor.current()));
      cursor.erase_current_step_up();
    } else {
      cursor.exchange_above();
    }
  }
}

template <typename Cursor>
void slide_down_at(Cursor& cursor, const Sequences& lines) {
  check_invariant(is_group(cursor.current()), "compaction: slide of an op that is no group");
  while (cursor.has_below()) {
    if (cursor.below().kind == EditKind::Unchanged) {
      if (!slide_down_past_run(cursor, lines)) return;
      continue;
    }
    check_neighbour(cursor.below());
    if (cursor.below().kind == cursor.current().kind) {
      // Merge: this group takes in the lines of the group below.
      grow_at_end(cursor.current(), group_length(cursor.below()));
      cursor.erase_below();
    } else {
      cursor.exchange_below();
    }
  }
}

// Slides every group of `kind` up, then down, visiting the script's ops in order once.
void compact_pass(std::vector<EditOp>& script, const Sequences& lines, EditKind kind) {
  GapCursor cursor(std::move(script));
  while (cursor.advance()) {
    if (cursor.current().kind != kind) continue;
    slide_up_at(cursor, lines);
    slide_down_at(cursor, lines);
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

std::size_t slide_up(std::vector<EditOp>& script, std::span<const LineId> old_ids,
                     std::span<const LineId> new_ids, std::size_t position) {
  VectorCursor cursor(script, position);
  slide_up_at(cursor, Sequences{old_ids, new_ids});
  return cursor.position();
}

std::size_t slide_down(std::vector<EditOp>& script, std::span<const LineId> old_ids,
                       std::span<const LineId> new_ids, std::size_t position) {
  VectorCursor cursor(script, position);
  slide_down_at(cursor, Sequences{old_ids, new_ids});
  return cursor.position();
}

}  // namespace quillbar::diff
