// Range operations of the Myers path. They never leave the engine: compaction rewrites them,
// folding joins neighbouring changes and each folded op becomes one or two runs.
#pragma once

#include <cstdint>

namespace quillbar::diff {

enum class EditKind : std::uint8_t { Unchanged = 0, Removed = 1, Added = 2, Replaced = 3 };

// One range operation. Every kind uses the same four fields: an Unchanged op has equal
// counts, a Removed op an empty new range at `new_start`, an Added op an empty old range at
// `old_start`. The old range is [old_start, old_start + old_count), the new range likewise.
struct EditOp {
  EditKind kind;
  std::uint64_t old_start;
  std::uint64_t old_count;
  std::uint64_t new_start;
  std::uint64_t new_count;

  static constexpr EditOp unchanged(std::uint64_t old_start, std::uint64_t new_start,
                                    std::uint64_t count) {
    return {EditKind::Unchanged, old_start, count, new_start, count};
  }
  static constexpr EditOp removed(std::uint64_t old_start, std::uint64_t old_count,
                                  std::uint64_t new_start) {
    return {EditKind::Removed, old_start, old_count, new_start, 0};
  }
  static constexpr EditOp added(std::uint64_t old_start, std::uint64_t new_start,
                                std::uint64_t new_count) {
    return {EditKind::Added, old_start, 0, new_start, new_count};
  }
  static constexpr EditOp replaced(std::uint64_t old_start, std::uint64_t old_count,
                                   std::uint64_t new_start, std::uint64_t new_count) {
    return {EditKind::Replaced, old_start, old_count, new_start, new_count};
  }

  constexpr std::uint64_t old_end() const { return old_start + old_count; }
  constexpr std::uint64_t new_end() const { return new_start + new_count; }
  constexpr bool empty() const { return old_count == 0 && new_count == 0; }

  friend bool operator==(const EditOp&, const EditOp&) = default;
};

}  // namespace quillbar::diff
