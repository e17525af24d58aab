// The platform side of the tree walk: open directory enumerations and classify their entries.
// One reader is one open enumeration; a child is always opened from its parent's current entry,
// so readers never need the full path of a deep directory (POSIX) or keep it themselves (Windows).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace quillbar::listing {

// Defined by the platform file that the build selects (walk_posix.cc or walk_windows.cc).
class DirReader;

struct DirReaderDeleter {
  void operator()(DirReader* reader) const noexcept;
};

// Owns one open enumeration; closing happens when the pointer goes away.
using DirReaderPtr = std::unique_ptr<DirReader, DirReaderDeleter>;

// What an entry is, as far as the enumeration alone tells.
enum class EntryKind : std::uint8_t {
  File,
  Directory,
  // A link, or an entry whose type the enumeration did not report: follow_entry decides.
  Unresolved,
};

// One entry as delivered by read_entry.
struct DirEntry {
  // The name in UTF-8 where the platform has UTF-16 names, else the raw bytes. Valid until the
  // next read_entry on the same reader.
  std::string_view name;
  EntryKind kind = EntryKind::File;
};

// Which file system object a directory is: device and inode, or volume serial and file index.
struct DirIdentity {
  std::uint64_t volume = 0;
  std::uint64_t object = 0;
  friend bool operator==(const DirIdentity&, const DirIdentity&) = default;
};

// Opens the enumeration of `path` exactly as given; null when it cannot be opened or is empty.
DirReaderPtr open_root_dir(std::string_view path);

// Opens the directory named by the entry that `parent` delivered last; null on failure.
DirReaderPtr open_child_dir(DirReader& parent);

// Moves to the next entry, "." and ".." included; false at the end or on a failure.
bool read_entry(DirReader& reader, DirEntry& entry);

// Follows the current entry of `reader` to its target: File or Directory, none if that fails.
std::optional<EntryKind> follow_entry(DirReader& reader);

// The identity of the directory that `reader` enumerates; none if it cannot be read.
std::optional<DirIdentity> dir_identity(DirReader& reader);

}  // namespace quillbar::listing
