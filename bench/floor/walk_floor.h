// The listing floor: a minimal single-thread walk that does only what any lister with the
// module's rules, with no guard but the ancestor check that links to ancestors need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace bench_floor {

// Listed paths back to back in one buffer, in the order they were found.
struct FloorListing {
  struct Entry {
    std::size_t offset = 0;
    std::uint32_t length = 0;
  };
  std::vector<char> bytes;
  std::vector<Entry> entries;

  std::string_view path(std::size_t index) const noexcept {
    return {bytes.data() + entries[index].offset, entries[index].length};
  }
};

// Lists every non-directory below `root` (a NUL-terminated path) as slash-joined relative
// paths in UTF-16 order, never entering dot directories, node_modules, or directories below
// level 64 (the root is level 0). Entries that cannot be read are left out. With `identify`,
// each directory's identity is also read (fstat) once it is open, as a walk must that never
// enters a directory twice, through links or bind mounts.
void walk_floor(const char* root, FloorListing& out, bool identify);

}  // namespace bench_floor
