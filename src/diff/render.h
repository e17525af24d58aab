// Rendering of a diff's runs into the result text. Entries are numbered across the runs in
// order; which unchanged entries show depends only on that numbering, never on how the
// entries are cut into runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "diff/line.h"

namespace quillbar::diff {

// Whether hidden entries precede or follow the list that is rendered.
struct HiddenEnds {
  bool before = false;
  bool after = false;
};

// Renders every changed entry of `runs` and the unchanged entries within `context` of one,
// a "…" gap line for every hidden stretch (including those that `hidden` reports beyond the
// list's ends), lines separated by single line feeds, then the closing line
// "\n{added} added, {removed} removed".
std::string render_text(std::span<const ChangeRun> runs, std::uint64_t context,
                        const HiddenEnds& hidden, std::uint32_t added, std::uint32_t removed);

}  // namespace quillbar::diff
