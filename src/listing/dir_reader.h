// The platform side of the tree walk: open directory enumerations and classify their entries.
// A reader is made once per walk level and reused for every directory opened at that level, so
// its buffers outlive the enumerations. A child is opened by name from its parent once the
// parent has been read to its end, so a platform may release the parent's enumeration then
// (POSIX keeps only a few descriptors per walk) and never needs the full path of a deep
// directory (POSIX) or keeps it itself (Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "listing/shortage.h"

namespace quillbar::listing {

// Defined by the platform file that the build selects (walk_posix.cc or walk_windows.cc).
class DirReader;

struct DirReaderDeleter {
  void operator()(DirReader* reader) const noexcept;
};

// Owns one reader; an enumeration still open is closed when the pointer goes away.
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
  // The name in the platform's own form, the one that open_child_dir and follow_entry take:
  // the raw bytes, or the bytes of the UTF-16 units. Valid as long as `name`.
  std::string_view native_name;
  EntryKind kind = EntryKind::File;
};

// Which file system object a directory is: device and inode, or volume serial and file id.
// A Windows file id has 128 bits (ReFS uses them all); `object_high` holds the upper half and
// stays 0 where identities have 64 bits.
struct DirIdentity {
  std::uint64_t volume = 0;
  std::uint64_t object = 0;
  std::uint64_t object_high = 0;
  friend bool operator==(const DirIdentity&, const DirIdentity&) = default;
};

// Where a root text is resolved: what a relative root is relative to, fixed when the listing
// is asked for, since the host may change its current directory before the walk starts.
class RootAnchor;

struct RootAnchorDeleter {
  void operator()(RootAnchor* anchor) const noexcept;
};

// Owns one anchor; what it holds (a descriptor, a resolved path) is released with it.
using RootAnchorPtr = std::unique_ptr<RootAnchor, RootAnchorDeleter>;

// Anchors `root` (not empty, without NUL) to the current directory of this moment.
RootAnchorPtr anchor_root(std::string_view root);

// How opening a root went: opened, empty (nothing to enumerate), or failed with `error`.
struct RootOpen {
  bool opened = false;
  // The native error (errno or a Win32 error code) when the root cannot be listed; 0 when it
  // opened, or is a directory without entries.
  std::uint32_t error = 0;
};

// A reader with no enumeration open.
DirReaderPtr make_dir_reader();

// Opens in `reader` (which must be closed) the enumeration of the root that `anchor` holds.
RootOpen open_root_dir(DirReader& reader, const RootAnchor& anchor);

// Opens in `child` (which must be closed) the directory that `parent` lists under
// `native_name`; false on failure. `parent` has been read to its end and is not closed yet.
bool open_child_dir(DirReader& parent, std::string_view native_name, DirReader& child);

// Ends the enumeration open in `reader`, if any; the reader can be opened again.
void close_dir(DirReader& reader) noexcept;

// Moves to the next entry, "." and ".." included; false at the end or on a failure, after
// which only open_child_dir and close_dir may be used on `reader`.
bool read_entry(DirReader& reader, DirEntry& entry);

// Fills `out` with the identities of the directories that hold the root that `root` has open:
// its parent first, up to the top of the file system or the end of `out`; returns how many it
// found. Platforms that cannot tell return 0.
std::size_t enclosing_identities(DirReader& root, std::span<DirIdentity> out);

// The first shortage of a resource that made an operation on `reader` fail, None if none did.
Shortage reader_shortage(const DirReader& reader) noexcept;

// Follows the entry that `reader` lists under `native_name` to its target: File or Directory,
// none if that fails.
std::optional<EntryKind> follow_entry(DirReader& reader, std::string_view native_name);

// The identity of the directory that `reader` enumerates; none if it cannot be read.
std::optional<DirIdentity> dir_identity(DirReader& reader);

}  // namespace quillbar::listing
