// The project tree walk: every non-directory below a root, as backslash-joined relative
// paths, never entering dot directories, `node_modules` or anything deeper than
// MAX_WALK_DEPTH. File system failures only leave entries out, except a shortage of
// descriptors or kernel memory, which the walk reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/shortage.h"

namespace quillbar::listing {

// Deepest level whose directories are enumerated; the root is level 0.
inline constexpr std::size_t MAX_WALK_DEPTH = 64;

// How many times one directory (by device and inode) is entered at most through links, or
// below a directory entered through a link, in one walk. Besides these it is entered once
// where it lies, if a walk reaches it there. Ordinary trees reach a directory through a few
// links at most; a tree whose links branch at every level is thus walked in time linear in
// its size, not exponential in its depth.
inline constexpr std::size_t MAX_LINKED_VISITS = 8;

// The only directory name that is skipped besides names starting with a dot.
inline constexpr std::string_view SKIPPED_DIR_NAME = "node_modules";

// Listed paths stored back to back in one buffer, addressed by an index that sorting reorders;
// a listing of a big tree costs two allocations that grow, not one per path.
class ListedPaths {
 public:
  // Adds a path at the end.
  void append(std::string_view path);
  // Adds `name` below `directory` at the end: joined by `separator`, or alone when
  // `directory` is empty.
  void append_joined(std::string_view directory, char separator, std::string_view name);
  // Stable sort of the paths in JavaScript string order.
  void sort();

  std::size_t size() const noexcept { return entries_.size(); }
  std::string_view path(std::size_t index) const noexcept {
    const Entry& entry = entries_[index];
    return {bytes_.data() + entry.offset, entry.length};
  }

 private:
  struct Entry {
    std::size_t offset = 0;
    // A path is at most MAX_WALK_DEPTH + 1 names of a few hundred bytes each.
    std::uint32_t length = 0;
  };

  std::vector<char> bytes_;
  std::vector<Entry> entries_;
};

// A sorted listing, or the shortage that left it incomplete (and then unsorted).
struct ProjectListing {
  ListedPaths paths;
  Shortage shortage = Shortage::None;
};

// Walks `root` and returns the relative path of every file below it, sorted in JavaScript
// string order. A directory that is already on the current descent path (reached again through
// a link) is not entered a second time, nor one reached through links after MAX_LINKED_VISITS
// visits. If a shortage stopped the walk, the listing says what ran out and lacks entries.
ProjectListing list_project_paths(std::string_view root);

}  // namespace quillbar::listing
