// Helpers shared by the diff engine tests: sequences written as letters, one line per letter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diff/edit_op.h"
#include "diff/line.h"
#include "testlib/line_changes.h"

namespace quillbar::diff {

// Lets test failures show ops as kind(old_start, old_count, new_start, new_count).
inline void PrintTo(const EditOp& op, std::ostream* out) {
  static constexpr const char* kKindNames[] = {"Unchanged", "Removed", "Added", "Replaced"};
  *out << kKindNames[static_cast<int>(op.kind)] << "(" << op.old_start << ", " << op.old_count
       << ", " << op.new_start << ", " << op.new_count << ")";
}

}  // namespace quillbar::diff

namespace quillbar::diff::testing {

// The marker that tests print for an entry of `kind`: '=' unchanged, '-' removed, '+' added.
inline char change_marker(ChangeKind kind) {
  static constexpr char kMarkers[] = {'=', '-', '+'};
  return kMarkers[static_cast<int>(kind)];
}

// Lets test failures show a change entry as its marker and its line.
inline void PrintTo(const LineChange& change, std::ostream* out) {
  *out << change_marker(change.kind) << change.line;
}

// Ids of single-letter lines: "abc" gives the ids of a, b and c.
inline std::vector<LineId> letter_ids(std::string_view letters) {
  return {letters.begin(), letters.end()};
}

// Owns a text of single-letter lines and the records of them; "abc" gives lines a, b, c. The
// letters follow each other without line feeds, which only split_lines needs.
class Letters {
 public:
  explicit Letters(std::string letters) : letters_(std::move(letters)) {
    for (std::size_t i = 0; i < letters_.size(); ++i) {
      lines_.push_back(Line{static_cast<std::uint32_t>(i), 1});
    }
  }
  Letters(const Letters&) = delete;
  Letters& operator=(const Letters&) = delete;

  LineSpan lines() const { return {letters_, lines_}; }
  // Ids that are the letters themselves: equal letters, equal ids.
  std::vector<LineId> ids() const { return letter_ids(letters_); }

 private:
  std::string letters_;
  std::vector<Line> lines_;
};

// Length of a longest common subsequence by the textbook quadratic table; independent of the
// engine's diffs, for checking that their scripts are minimal.
inline std::uint64_t lcs_length(std::span<const LineId> old_ids, std::span<const LineId> new_ids) {
  std::vector<std::uint64_t> previous(new_ids.size() + 1, 0);
  std::vector<std::uint64_t> current(new_ids.size() + 1, 0);
  for (const LineId old_id : old_ids) {
    for (std::size_t j = 0; j < new_ids.size(); ++j) {
      current[j + 1] =
          old_id == new_ids[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
    }
    std::swap(previous, current);
  }
  return previous[new_ids.size()];
}

// Random ids of up to `max_length` lines drawn from the first `alphabet` letters.
inline std::vector<LineId> random_letter_ids(std::mt19937_64& random, std::size_t max_length,
                                             LineId alphabet) {
  std::vector<LineId> ids(std::uniform_int_distribution<std::size_t>(0, max_length)(random));
  std::uniform_int_distribution<LineId> letter('a', static_cast<LineId>('a' + alphabet - 1));
  for (LineId& id : ids) id = letter(random);
  return ids;
}

// What is wrong with a Myers-path script, or "" when nothing is: no empty or Replaced op, the
// old ranges of Unchanged and Removed ops tile `old_ids` in order, the new ranges of Unchanged
// and Added ops tile `new_ids`, and Unchanged ops join equal lines. With `exact_empty_starts`
// false, the start of a group's empty range (stale after compaction exchanges) is not checked.
inline std::string script_fault(std::span<const EditOp> script, std::span<const LineId> old_ids,
                                std::span<const LineId> new_ids, bool exact_empty_starts) {
  std::uint64_t old_at = 0;
  std::uint64_t new_at = 0;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const EditOp& op = script[i];
    const std::string where = "op " + std::to_string(i) + ": ";
    if (op.empty()) return where + "empty";
    if (op.kind == EditKind::Replaced) return where + "Replaced";
    const bool old_side = op.kind != EditKind::Added || exact_empty_starts;
    const bool new_side = op.kind != EditKind::Removed || exact_empty_starts;
    if ((old_side && op.old_start != old_at) || (new_side && op.new_start != new_at)) {
      return where + "does not start where the previous op ended";
    }
    if (op.kind == EditKind::Removed && op.new_count != 0) return where + "Removed with new lines";
    if (op.kind == EditKind::Added && op.old_count != 0) return where + "Added with old lines";
    if (op.old_start + op.old_count > old_ids.size() ||
        op.new_start + op.new_count > new_ids.size()) {
      return where + "past the end of a sequence";
    }
    if (op.kind == EditKind::Unchanged &&
        (op.old_count != op.new_count ||
         !std::equal(old_ids.begin() + static_cast<std::ptrdiff_t>(op.old_start),
                     old_ids.begin() + static_cast<std::ptrdiff_t>(op.old_end()),
                     new_ids.begin() + static_cast<std::ptrdiff_t>(op.new_start)))) {
      return where + "Unchanged over different lines";
    }
    if (op.kind != EditKind::Added) old_at = op.old_start + op.old_count;
    if (op.kind != EditKind::Removed) new_at = op.new_start + op.new_count;
  }
  if (old_at != old_ids.size() || new_at != new_ids.size()) return "script ends early";
  return "";
}

// Numbers of removed and added lines of a Myers-path script.
struct ChangedLineCounts {
  std::uint64_t removed = 0;
  std::uint64_t added = 0;
  friend bool operator==(const ChangedLineCounts&, const ChangedLineCounts&) = default;
};
inline ChangedLineCounts changed_line_counts(std::span<const EditOp> script) {
  ChangedLineCounts counts;
  for (const EditOp& op : script) {
    if (op.kind != EditKind::Unchanged) counts.removed += op.old_count;
    if (op.kind != EditKind::Unchanged) counts.added += op.new_count;
  }
  return counts;
}

// Writes a change list as space-separated tokens, each a marker ('=' unchanged, '-' removed,
// '+' added) followed by the line: "=a -b +x =c".
inline std::string change_tokens(std::span<const LineChange> changes) {
  std::string tokens;
  for (const LineChange& change : changes) {
    if (!tokens.empty()) tokens += ' ';
    tokens += change_marker(change.kind);
    tokens += change.line;
  }
  return tokens;
}

// What is wrong with a per-line change list, or "" when nothing is: the Unchanged and Removed
// entries must give back `old_lines`, the Unchanged and Added entries `new_lines`, every run
// of changes must list its Removed entries before its Added ones, and the number of Unchanged
// entries must equal `lcs` (the script is minimal).
inline std::string change_list_fault(std::span<const LineChange> changes, LineSpan old_lines,
                                     LineSpan new_lines, std::uint64_t lcs) {
  std::vector<std::string_view> old_seen;
  std::vector<std::string_view> new_seen;
  std::uint64_t unchanged = 0;
  bool added_in_run = false;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const LineChange& change = changes[i];
    if (change.kind == ChangeKind::Removed && added_in_run) {
      return "entry " + std::to_string(i) + ": Removed after Added in one run";
    }
    added_in_run =
        change.kind == ChangeKind::Added || (added_in_run && change.kind != ChangeKind::Unchanged);
    if (change.kind != ChangeKind::Added) old_seen.push_back(change.line);
    if (change.kind != ChangeKind::Removed) new_seen.push_back(change.line);
    if (change.kind == ChangeKind::Unchanged) ++unchanged;
  }
  const auto rebuilt = [](std::span<const std::string_view> seen, LineSpan lines) {
    if (seen.size() != lines.size()) return false;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i] != lines[i]) return false;
    }
    return true;
  };
  if (!rebuilt(old_seen, old_lines)) return "old lines not rebuilt";
  if (!rebuilt(new_seen, new_lines)) return "new lines not rebuilt";
  if (unchanged != lcs) {
    return "not minimal: " + std::to_string(unchanged) + " unchanged, LCS " + std::to_string(lcs);
  }
  return "";
}

// The number of rounds a long randomized test runs: `fallback`, or the positive number in the
// environment variable `name`, which longer runs set.
inline int rounds_from_environment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr) return fallback;
  const int rounds = std::atoi(value);
  return rounds > 0 ? rounds : fallback;
}

}  // namespace quillbar::diff::testing
