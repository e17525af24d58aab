// The compaction verbs on a cursor that edits a vector in place.
#include "testlib/compact_in_place.h"

#include <cstddef>
#include <utility>

#include "diff/compact_verbs.h"
#include "support/fatal.h"

namespace quillbar::diff::testing {
namespace {

// Runs the compaction verbs directly on a vector of ops, through a cursor that holds a reference
// to the script and the index of one current op. Edits around that op adjust the index so that it
// keeps naming the op being slid, and each slide hands the final index back to its caller. The
// full compaction feeds the result of one slide into the next and resumes its scan just after the
// op where the group came to rest.
class VectorCursor {
 public:
  VectorCursor(std::vector<EditOp>& script, std::size_t position)
      : script_(script), position_(position) {
    support::check_invariant(position < script.size(),
                             "compaction: position past the end of the script");
  }
  std::size_t position() const { return position_; }

  EditOp& current() { return script_[position_]; }
  bool has_above() const { return position_ >= 1; }
  EditOp& above() { return script_[position_ - 1]; }
  bool has_below() const { return position_ + 1 < script_.size(); }
  EditOp& below() { return script_[position_ + 1]; }

  // The index drops before the erase, so it names the op to remove and, once the rest has shifted,
  // the current op: from position 3, index 2 goes and the current op lands there.
  void erase_above() { script_.erase(at(--position_)); }
  void erase_below() { script_.erase(at(position_ + 1)); }
  // The new op takes the old index and pushes the current op one further, hence the increment
  // after use.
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

}  // namespace

std::size_t slide_up(std::vector<EditOp>& script, std::span<const LineId> old_ids,
                     std::span<const LineId> new_ids, std::size_t position) {
  VectorCursor cursor(script, position);
  compaction::slide_up(cursor, compaction::Sequences{old_ids, new_ids});
  return cursor.position();
}

std::size_t slide_down(std::vector<EditOp>& script, std::span<const LineId> old_ids,
                       std::span<const LineId> new_ids, std::size_t position) {
  VectorCursor cursor(script, position);
  compaction::slide_down(cursor, compaction::Sequences{old_ids, new_ids});
  return cursor.position();
}

void compact_in_place(std::vector<EditOp>& script, std::span<const LineId> old_ids,
                      std::span<const LineId> new_ids) {
  for (const EditKind kind : {EditKind::Removed, EditKind::Added}) {
    // The size is read afresh on each round because the slides may lengthen or shorten the script.
    for (std::size_t position = 0; position < script.size(); ++position) {
      if (script[position].kind != kind) continue;
      position = slide_up(script, old_ids, new_ids, position);
      position = slide_down(script, old_ids, new_ids, position);
    }
  }
}

}  // namespace quillbar::diff::testing
