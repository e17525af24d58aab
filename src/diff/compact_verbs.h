// The verbs of compaction on one change group of a script: slide past an Unchanged run, merge
// with a group of its kind, exchange with a group of the other kind. They see the script
// through a cursor on the group (current, above, below, and edits next to it), so that any
// store of ops can run them; each verb keeps both tilings of the script and its line counts.
#pragma once

#include <cstdint>
#include <span>

#include "diff/edit_op.h"
#include "diff/line.h"
#include "support/fatal.h"

namespace quillbar::diff::compaction {

// The id sequences that a script's ranges index.
struct Sequences {
  std::span<const LineId> old_ids;
  std::span<const LineId> new_ids;
};

inline bool is_group(const EditOp& op) {
  return op.kind == EditKind::Removed || op.kind == EditKind::Added;
}

// The number of lines of a group: its old range when Removed, its new range when Added.
std::uint64_t group_length(const EditOp& group);

// Lines at the end of Unchanged `run` that equal the lines at the end of `group`.
std::uint64_t slide_length_up(const Sequences& lines, const EditOp& run, const EditOp& group);
// Lines at the start of Unchanged `run` that equal the lines at the start of `group`.
std::uint64_t slide_length_down(const Sequences& lines, const EditOp& group, const EditOp& run);

// Field changes by `n` lines: moving both starts, and growing or shrinking a run at one end.
void move_up(EditOp& op, std::uint64_t n);
void move_down(EditOp& op, std::uint64_t n);
void grow_at_start(EditOp& run, std::uint64_t n);
void shrink_at_start(EditOp& run, std::uint64_t n);
void shrink_at_end(EditOp& run, std::uint64_t n);
void grow_at_end(EditOp& op, std::uint64_t n);

// The run of `count` lines that follows `group` once it has slid up by `count` past `above`.
EditOp run_after_slide_up(const EditOp& above, const EditOp& group, std::uint64_t count);
// The run of `count` lines that precedes `group` once it has slid down past `below`.
EditOp run_before_slide_down(const EditOp& group, const EditOp& below, std::uint64_t count);

// A neighbour of a group is an Unchanged run or a group; a Replaced op never reaches here.
void check_neighbour(const EditOp& neighbour);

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

// Moves the group at the cursor up as far as matching lines allow: past Unchanged runs whose
// last lines equal its own, merging with groups of its kind and exchanging places with groups
// of the other kind; the cursor stays on the group.
template <typename Cursor>
void slide_up(Cursor& cursor, const Sequences& lines) {
  support::check_invariant(is_group(cursor.current()),
                           "compaction: slide of an op that is no group");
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

// Moves the group at the cursor down in the same way.
template <typename Cursor>
void slide_down(Cursor& cursor, const Sequences& lines) {
  support::check_invariant(is_group(cursor.current()),
                           "compaction: slide of an op that is no group");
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

}  // namespace quillbar::diff::compaction
