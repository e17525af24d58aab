// Interning of line texts into dense 32-bit ids, so that the quadratic and search loops
// compare numbers instead of bytes. Each line is hashed at most once per hash tried, with keyed
// hashes; the probes of the identity map have a budget linear in the number of lines under
// each hash, past which the next is tried and at last the lines are sorted, so no input makes
// interning quadratic.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diff/line.h"
#include "diff/line_hash.h"

namespace quillbar::diff {

// Ids of both sides of one diff. Equal lines have equal ids; ids are dense from 0 in order of
// first appearance, the old lines numbered before the new ones.
struct InternedLines {
  std::vector<LineId> old_ids;
  std::vector<LineId> new_ids;
  std::uint32_t distinct = 0;
  // Number of distinct old lines: exactly the ids below it occur among the old lines, so a
  // new id below it marks a line that both sides share.
  std::uint32_t old_distinct = 0;
};

// Numbers every old line, then every new line.
InternedLines intern_lines(LineSpan old_lines, LineSpan new_lines);

// Whether some line occurs on both sides. Without one, every minimal diff is all removals
// followed by all additions.
bool shares_a_line(const InternedLines& ids);

// How many slots the probes of the identity map may visit, per line of both sides, under
// each hash, and on top of that for any input. With hashes that spread the lines evenly, the
// benchmark's texts take 0.6 to 2.2 slots a line, and texts whose lines are all distinct on
// both sides, every one a new entry that grows the map, about 3.5; only lines whose hashes
// pile up run out. The allowance keeps small inputs from running out by chance: up to about
// 150 lines, even a map in which every probe walked every slot stays within it.
struct InternLimits {
  // The quick hash, which crafted lines can defeat: once its probes run out, the lines are
  // numbered again under the strong hash, which costs a few times the quick one.
  std::uint64_t quick_probes_per_line = 8;
  // The strong hash: once its probes run out too, the lines are numbered by sorting them.
  std::uint64_t strong_probes_per_line = 32;
  std::uint64_t probe_allowance = 1 << 16;
};

// How the lines were numbered.
enum class InternMethod : std::uint8_t { QuickHash, StrongHash, Sorted };

// What one interning did: its method and the slots that the probes of each hash visited.
struct InternTrace {
  InternMethod method = InternMethod::QuickHash;
  std::uint64_t quick_probes = 0;
  std::uint64_t strong_probes = 0;
};

// As above with the hash key and the probe limits given, and `trace` filled in: for tests.
InternedLines intern_lines(LineSpan old_lines, LineSpan new_lines, const LineHashKey& key,
                           const InternLimits& limits, InternTrace& trace);

}  // namespace quillbar::diff
