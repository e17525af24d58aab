// Listings as plain string vectors, for tests that compare a whole listing with an expected
// one. The shipped listing keeps its paths in one buffer (ListedPaths); these copy them out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "listing/walk.h"

namespace quillbar::listing::testing {

using PathStrings = std::vector<std::string>;

// Each path of `paths`, in its order.
PathStrings path_strings(const ListedPaths& paths);

// The sorted listing of `root` as strings; empty when it is not whole, which callers that care
// about check with list_project_paths itself.
PathStrings listed_strings(std::string_view root);

}  // namespace quillbar::listing::testing
