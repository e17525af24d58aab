// The project tree walk: every non-directory below a root, as relative paths joined by the
// platform's separator, never entering dot directories, `node_modules` or anything deeper than
// MAX_WALK_DEPTH. File system failures below the root only leave entries out. A listing that
// cannot be whole says why instead: a root that cannot be listed, a shortage of descriptors or
// kernel memory, or links that reach one directory more often than any project does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/dir_reader.h"
#include "listing/shortage.h"

namespace quillbar::listing {

// Deepest level whose directories are enumerated; the root is level 0.
inline constexpr std::size_t MAX_WALK_DEPTH = 64;

// How many times one directory (by device and inode) may be entered through links, or below a
// directory entered through a link, in one walk; besides these it is entered once where it
// lies. A listing that would enter a directory more often stops and says so. A monorepo reaches
// its shared folders through one link per package, tens to a few hundred; links that branch at
// every level double the arrivals per level and pass this within ten levels. A walk thus does
// at most this many times the work of walking each directory once.
inline constexpr std::size_t MAX_LINK_ARRIVALS = 1024;

// Joins the names of reported paths: the platform's own separator, so that a path can be
// passed to the system and a name can never be taken for two.
#if defined(_WIN32)
inline constexpr char REPORTED_SEPARATOR = '\\';
#else
inline constexpr char REPORTED_SEPARATOR = '/';
#endif

// The only directory name that is skipped besides names starting with a dot.
inline constexpr std::string_view SKIPPED_DIR_NAME = "node_modules";

// Listed paths stored back to back in blocks that never move, addressed by an index that
// sorting reorders. A block, once full, stays as it is and the next path starts a new one, so
// a listing of a big tree writes each path once and touches only the memory that it fills:
// no growth copies the paths, and fresh memory costs a page fault per page on first touch.
class ListedPaths {
 public:
  ListedPaths() = default;
  ListedPaths(ListedPaths&& other) noexcept;
  ListedPaths& operator=(ListedPaths&& other) noexcept;
  ListedPaths(const ListedPaths&) = delete;
  ListedPaths& operator=(const ListedPaths&) = delete;
  ~ListedPaths() = default;

  // Adds a path at the end.
  void append(std::string_view path);
  // Adds `name` below `directory` at the end: joined by `separator`, or alone when
  // `directory` is empty.
  void append_joined(std::string_view directory, char separator, std::string_view name);
  // Stable sort of the paths in JavaScript string order.
  void sort();

  std::size_t size() const noexcept { return paths_.size(); }
  std::string_view path(std::size_t index) const noexcept { return paths_[index]; }

 private:
  // Room for `length` more bytes, in the current block or a new one.
  char* make_room(std::size_t length) { return length <= room_ ? free_ : start_block(length); }
  // Starts a block with room for at least `length` bytes.
  char* start_block(std::size_t length);

  std::vector<std::unique_ptr<char[]>> blocks_;
  // The unused end of the last block.
  char* free_ = nullptr;
  std::size_t room_ = 0;
  // Size of the next block: small for a small listing, doubling up to a limit.
  std::size_t next_block_ = 0;
  std::vector<std::string_view> paths_;
};

// The root of a listing as the caller gave it, bound when it is made to the current directory
// of that moment: a relative root names what it named when the listing was asked for.
class ListingRoot {
 public:
  explicit ListingRoot(std::string text);

  const std::string& text() const noexcept { return text_; }
  // Null when the text is empty or holds a NUL, which no directory is named by.
  const RootAnchor* anchor() const noexcept { return anchor_.get(); }

 private:
  std::string text_;
  RootAnchorPtr anchor_;
};

// A sorted listing, or what kept it from being whole; it then lacks entries and is unsorted.
struct ProjectListing {
  ListedPaths paths;
  Shortage shortage = Shortage::None;
  // The root cannot be listed: the system's error for it (errno, or a Win32 error code).
  std::uint32_t root_error = 0;
  // The root text holds a NUL character.
  bool root_has_nul = false;
  // Links reach one directory more than MAX_LINK_ARRIVALS times: the relative path under
  // which it was reached once too often.
  std::optional<std::string> fan_out_path;

  // Whether `paths` is the whole, sorted listing.
  bool complete() const noexcept {
    return shortage == Shortage::None && root_error == 0 && !root_has_nul && !fan_out_path;
  }
};

// Walks `root` and returns the relative path of every file below it, sorted in JavaScript
// string order. A directory that is already on the current descent path (reached again through
// a link) is not entered a second time, nor is a link to a directory that holds the root.
ProjectListing list_project_paths(const ListingRoot& root);
// The same for a root text taken relative to the current directory of this moment.
ProjectListing list_project_paths(std::string_view root);

}  // namespace quillbar::listing
