// Comparing two snapshots: the common lines at both ends are found on the bytes and never
// become entries beyond the context shown of them; the middle goes through the engine and the
// runs through the rendering.
#include "diff/snapshot_diff.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "diff/change_runs.h"
#include "diff/common_ends.h"
#include "diff/line_diff.h"
#include "diff/render.h"
#include "diff/split_lines.h"
#include "diff/table_support.h"
#include "support/fatal.h"

namespace quillbar::diff {

namespace {

// Lines of the piece text[begin, end) that holds at least one line: an empty piece is one
// empty line. `line_count` is the piece's number of lines when it was counted already.
std::vector<Line> piece_lines(std::string_view text, std::size_t begin, std::size_t end,
                              std::optional<std::size_t> line_count = {}) {
  if (begin == end) return {line_between(begin, end)};
  return line_count ? split_lines(text, begin, end, *line_count) : split_lines(text, begin, end);
}

// The lines from `start` up to the common suffix of `suffix_bytes` bytes, or to the end, where
// `rest_lines` may hold their number.
std::vector<Line> middle_lines(std::string_view text, std::size_t start,
                               std::optional<std::size_t> suffix_bytes,
                               std::optional<std::size_t> rest_lines) {
  if (!suffix_bytes) return piece_lines(text, start, text.size(), rest_lines);
  const std::size_t suffix_start = text.size() - *suffix_bytes;
  if (suffix_start == start) return {};
  // The suffix's first line follows a line feed, which ends the middle's last line.
  return piece_lines(text, start, suffix_start - 1);
}

// Numbers of lines from a common start to the ends of the two texts.
struct RestLines {
  std::size_t old_lines = 0;
  std::size_t new_lines = 0;
};

// The numbers of lines from `start` to the ends when they fit a table of `cell_limit` cells,
// else nothing; counting stops as soon as a side is too long for the other one.
std::optional<RestLines> rest_fitting_table(std::string_view old_text, std::string_view new_text,
                                            std::size_t start, std::uint64_t cell_limit) {
  // Two sides both longer than the square root never fit.
  const std::uint64_t side = square_root_floor(cell_limit);
  std::size_t old_count = count_lines_capped(old_text, start, side);
  std::size_t new_count = count_lines_capped(new_text, start, side);
  if (old_count > side && new_count > side) return std::nullopt;
  if (old_count > side)
    old_count = count_lines_capped(old_text, start, cell_limit / (new_count + 1));
  if (new_count > side)
    new_count = count_lines_capped(new_text, start, cell_limit / (old_count + 1));
  // A count cut at its cap never fits, so counts that fit are exact.
  if (!table_cells_fit(old_count, new_count, cell_limit)) return std::nullopt;
  return RestLines{old_count, new_count};
}

// The last lines, at most `wanted`, of those that end before `end`, a line start; sets
// `earlier` to whether earlier lines were left out.
std::vector<Line> lines_before(std::string_view text, std::size_t end, std::uint64_t wanted,
                               bool& earlier) {
  std::size_t first = end;
  for (std::uint64_t taken = 0; taken < wanted && first > 0; ++taken) {
    const std::size_t feed = first - 1;  // ends the line before `first`
    const std::size_t previous = feed == 0 ? std::string_view::npos : text.rfind('\n', feed - 1);
    first = previous == std::string_view::npos ? 0 : previous + 1;
  }
  earlier = first > 0;
  if (first == end) return {};
  return piece_lines(text, first, end - 1);
}

// The first lines, at most `wanted`, of those from `start` to the end of `text`; sets `later`
// to whether later lines were left out.
std::vector<Line> lines_from(std::string_view text, std::size_t start, std::uint64_t wanted,
                             bool& later) {
  std::vector<Line> lines;
  for (std::uint64_t taken = 0; taken < wanted; ++taken) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.push_back(line_between(start, text.size()));
      later = false;
      return lines;
    }
    lines.push_back(line_between(start, feed));
    start = feed + 1;
  }
  later = true;
  return lines;
}

// The texts cut for the engine: the context lines before the middle, the two middles and the
// context lines after it. The new middle is measured from the new text, all else from the old
// one. The runs view these arrays, which therefore live until rendering.
struct TrimmedTexts {
  std::vector<Line> before;
  std::vector<Line> old_middle;
  std::vector<Line> new_middle;
  std::vector<Line> after;
  HiddenEnds hidden;
  // Whether a common suffix was cut off; then the middle ends with a change.
  bool suffix_cut = false;
  // How the engine compares the middles.
  MiddleRoute route = MiddleRoute::OneSided;
};

// Sets the route of the middles that `trimmed` holds.
void route_middles(TrimmedTexts& trimmed, std::uint64_t cell_limit) {
  trimmed.route = middle_route(trimmed.old_middle.size(), trimmed.new_middle.size(), cell_limit);
}

// A text without lines shares none: the middles are the whole texts.
TrimmedTexts whole_texts(std::string_view old_text, std::string_view new_text,
                         std::uint64_t cell_limit) {
  TrimmedTexts trimmed;
  trimmed.old_middle = split_lines(old_text);
  trimmed.new_middle = split_lines(new_text);
  route_middles(trimmed, cell_limit);
  return trimmed;
}

// Texts where one ends inside the line at `start`, which is therefore equal in both: that
// text is a prefix of the other, whose line feed after it starts its own lines. Those
// lines are its middle; the other middle is empty, so the route is one-sided. The context
// before lies in the shorter text, so it is cut from the old one either way, like all context.
TrimmedTexts one_text_ends_in_common_line(std::string_view old_text, std::string_view new_text,
                                          std::size_t start, std::uint32_t context_lines) {
  const bool old_is_longer = old_text.size() > new_text.size();
  const std::string_view longer = old_is_longer ? old_text : new_text;
  const std::size_t rest_start = start + line_at(longer, start).size() + 1;
  TrimmedTexts trimmed;
  trimmed.before = lines_before(old_text, rest_start, context_lines, trimmed.hidden.before);
  (old_is_longer ? trimmed.old_middle : trimmed.new_middle) =
      piece_lines(longer, rest_start, longer.size());
  return trimmed;
}

// The common lines after `start`, the first line that differs, are cut off when the rest is
// too large for the table, and only then, so that a table walks exactly what it would walk
// over the whole texts. The middles left may then fit the table after all.
TrimmedTexts trim_common_ends(std::string_view old_text, std::string_view new_text,
                              std::size_t start, std::uint32_t context_lines,
                              std::uint64_t cell_limit) {
  const std::optional<RestLines> rest = rest_fitting_table(old_text, new_text, start, cell_limit);
  std::optional<std::size_t> suffix_bytes;
  if (!rest) suffix_bytes = common_suffix_bytes(old_text, new_text, start);
  TrimmedTexts trimmed;
  trimmed.before = lines_before(old_text, start, context_lines, trimmed.hidden.before);
  trimmed.old_middle = middle_lines(old_text, start, suffix_bytes,
                                    rest ? std::optional(rest->old_lines) : std::nullopt);
  trimmed.new_middle = middle_lines(new_text, start, suffix_bytes,
                                    rest ? std::optional(rest->new_lines) : std::nullopt);
  if (suffix_bytes) {
    trimmed.suffix_cut = true;
    trimmed.after =
        lines_from(old_text, old_text.size() - *suffix_bytes, context_lines, trimmed.hidden.after);
  }
  route_middles(trimmed, cell_limit);
  return trimmed;
}

// The common lines at both ends, found on the bytes: they never become entries beyond the
// context shown of them. The result holds the route of the middles under `cell_limit`, at
// most TABLE_CELL_LIMIT. `first_difference` is first_differing_byte of the texts.
TrimmedTexts trim_texts(std::string_view old_text, std::string_view new_text,
                        std::size_t first_difference, std::uint32_t context_lines,
                        std::uint64_t cell_limit) {
  if (old_text.empty() || new_text.empty()) return whole_texts(old_text, new_text, cell_limit);
  const std::size_t start = common_prefix_start(old_text, first_difference);
  if (line_at(old_text, start) == line_at(new_text, start)) {
    return one_text_ends_in_common_line(old_text, new_text, start, context_lines);
  }
  return trim_common_ends(old_text, new_text, start, context_lines, cell_limit);
}

std::uint32_t count_kind(std::span<const ChangeRun> runs, ChangeKind kind) {
  std::uint64_t count = 0;
  for (const ChangeRun& run : runs) count += run.kind == kind ? run.lines.size() : 0;
  support::check_invariant(count <= std::numeric_limits<std::uint32_t>::max(),
                           "line count beyond 32 bits");
  return static_cast<std::uint32_t>(count);
}

// The result for a finished list of runs: the counts (context runs are unchanged, so they
// add nothing), the rendered body and the closing count line.
SnapshotDiff render_runs(std::span<const ChangeRun> runs, const HiddenEnds& hidden,
                         std::uint32_t context_lines) {
  SnapshotDiff result;
  result.added = count_kind(runs, ChangeKind::Added);
  result.removed = count_kind(runs, ChangeKind::Removed);
  result.text = render_text(runs, context_lines, hidden, result.added, result.removed);
  result.changed = true;
  return result;
}

}  // namespace

SnapshotDiff snapshot_diff(std::string_view old_text, std::string_view new_text,
                           std::uint32_t context_lines, std::uint64_t table_cell_limit) {
  // Line records hold 32-bit offsets; the addon's texts are far shorter (see MAX_TEXT_BYTES).
  support::check_invariant(old_text.size() <= MAX_TEXT_BYTES && new_text.size() <= MAX_TEXT_BYTES,
                           "text of 4 GiB or more to compare");
  // One pass over the common bytes finds identical texts, which never reach the line cutter,
  // and the start of the common prefix of the others.
  const std::size_t first_difference = first_differing_byte(old_text, new_text);
  if (old_text.size() == new_text.size() && first_difference == old_text.size())
    return SnapshotDiff{};
  // A larger limit would let the table outgrow the memory it is sized for.
  const std::uint64_t cell_limit = std::min(table_cell_limit, TABLE_CELL_LIMIT);
  const TrimmedTexts trimmed =
      trim_texts(old_text, new_text, first_difference, context_lines, cell_limit);
  std::vector<ChangeRun> runs;
  append_run(runs, ChangeKind::Unchanged, LineSpan(old_text, trimmed.before));
  const std::size_t middle_begin = runs.size();
  append_middle_diff(LineSpan(old_text, trimmed.old_middle), LineSpan(new_text, trimmed.new_middle),
                     trimmed.route, runs);
  // The middle's first lines differ, and so do its last ones when a suffix was cut off: the
  // context around the middle is measured from its ends.
  support::check_invariant(runs.size() > middle_begin &&
                               runs[middle_begin].kind != ChangeKind::Unchanged &&
                               (!trimmed.suffix_cut || runs.back().kind != ChangeKind::Unchanged),
                           "trimmed middle does not start and end with a change");
  append_run(runs, ChangeKind::Unchanged, LineSpan(old_text, trimmed.after));
  return render_runs(runs, trimmed.hidden, context_lines);
}

}  // namespace quillbar::diff
