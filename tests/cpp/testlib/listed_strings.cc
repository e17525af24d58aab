// Copies of listings as string vectors for the tests.
#include "testlib/listed_strings.h"

namespace quillbar::listing::testing {

PathStrings path_strings(const ListedPaths& paths) {
  PathStrings strings;
  strings.reserve(paths.size());
  for (std::size_t index = 0; index < paths.size(); ++index)
    strings.emplace_back(paths.path(index));
  return strings;
}

PathStrings listed_strings(std::string_view root) {
  const ProjectListing listing = list_project_paths(root);
  if (!listing.complete()) return {};
  return path_strings(listing.paths);
}

}  // namespace quillbar::listing::testing
