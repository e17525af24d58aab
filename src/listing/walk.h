// The project tree walk: every non-directory below a root, as backslash-joined relative
// paths, never entering dot directories, `node_modules` or anything deeper than
// MAX_WALK_DEPTH. File system failures only leave entries out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillbar::listing {

// Deepest level whose directories are enumerated; the root is level 0.
inline constexpr std::size_t MAX_WALK_DEPTH = 64;

// The only directory name that is skipped besides names starting with a dot.
inline constexpr std::string_view SKIPPED_DIR_NAME = "node_modules";

using PathList = std::vector<std::string>;

// Appends the relative path of every file below `root` to `out`, in enumeration order. A
// directory that is already on the current descent path (reached again through a link) is not
// entered a second time.
void walk_project_dir(std::string_view root, PathList& out);

// Walks `root` and returns its files sorted in JavaScript string order.
PathList list_project_files(std::string_view root);

}  // namespace quillbar::listing
