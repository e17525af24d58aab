// Line views and the runs that make up the diff engine's result. A line is a view into one of
// the two texts of a call and never owns bytes; it never holds the line feed that ends it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quillbar::diff {

// A view of one line. Equality is byte equality: nothing is normalised.
using Line = std::string_view;

// Dense number of a distinct line text within one diff; equal lines share an id.
using LineId = std::uint32_t;

enum class ChangeKind : std::uint8_t { Unchanged = 0, Removed = 1, Added = 2 };

// Consecutive entries of one kind whose lines lie next to each other in one array of lines:
// the engine's result, which the rendering reads without one entry per line. Unchanged and
// Removed runs view old lines, Added runs new lines. The array must outlive the run.
struct ChangeRun {
  ChangeKind kind;
  std::span<const Line> lines;
};

// Largest (rows + 1) * (columns + 1) for which the exact table diff runs: 2^23 cells, which
// bounds its bit-packed table at 1 MiB (and the tests' reference table of 32-bit cells at
// 32 MiB). Above it the linear-space Myers path takes over.
inline constexpr std::uint64_t TABLE_CELL_LIMIT = 8'388'608;

}  // namespace quillbar::diff
