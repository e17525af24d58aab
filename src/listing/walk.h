// The project tree walk: every non-directory below a root, as backslash-joined relative
// paths, never entering dot directories, `node_modules` or anything deeper than
// MAX_WALK_DEPTH. File system failures only leave entries out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillbar::listing {

// Deepest level whose directories are enumerated; the root is level 0.
inline constexpr std::size_t MAX_WALK_DEPTH = 64;

// The only directory name that is skipped besides names starting with a dot.
inline constexpr std::string_view SKIPPED_DIR_NAME = "node_modules";

using PathList = std::vector<std::string>;

// Listed paths stored back to back in one buffer, addressed by an index that sorting reorders;
// a listing of a big tree costs two allocations that grow, not one per path.
class ListedPaths {
 public:
  // Adds a path; `ascii` says that every byte of it is below 0x80.
  void append(std::string_view path, bool ascii);
  // Stable sort of the paths in JavaScript string order.
  void sort();

  std::size_t size() const noexcept { return entries_.size(); }
  std::string_view path(std::size_t index) const noexcept {
    const Entry& entry = entries_[index];
    return {bytes_.data() + entry.offset, entry.length};
  }
  bool is_ascii(std::size_t index) const noexcept { return entries_[index].ascii; }

 private:
  struct Entry {
    std::size_t offset = 0;
    // A path is at most MAX_WALK_DEPTH + 1 names of a few hundred bytes each.
    std::uint32_t length = 0;
    bool ascii = false;
  };

  std::vector<char> bytes_;
  std::vector<Entry> entries_;
};

// Appends the relative path of every file below `root` to `out`, in enumeration order. A
// directory that is already on the current descent path (reached again through a link) is not
// entered a second time.
void walk_project_dir(std::string_view root, ListedPaths& out);
void walk_project_dir(std::string_view root, PathList& out);

// Walks `root` and returns its files sorted in JavaScript string order; the list_project_paths
// form keeps them in one buffer, with a flag per path that says whether it is pure ASCII.
ListedPaths list_project_paths(std::string_view root);
PathList list_project_files(std::string_view root);

}  // namespace quillbar::listing
