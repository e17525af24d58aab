// Compares the bit-packed table diff with the plain 32-bit table diff on the same lines: the
// native side of the table comparison that bench/run.js can only make against JavaScript.
// Inputs are generated (half of the lines shared, in another order) or read from two files;
// both routines get the part left after the common prefix and suffix, as the driver would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "diff/line.h"
#include "diff/split_lines.h"
#include "diff/table_support.h"
#include "testlib/line_changes.h"
#include "testlib/table_reference.h"

namespace {

using quillbar::diff::Line;
using quillbar::diff::LineSpan;
using quillbar::diff::testing::LineChange;

// Two texts and the lines of each after their common prefix and suffix.
struct TablePair {
  std::string old_text;
  std::string new_text;
  std::vector<Line> old_records;
  std::vector<Line> new_records;

  LineSpan old_lines() const { return {old_text, old_records}; }
  LineSpan new_lines() const { return {new_text, new_records}; }
};

// Drops the common prefix and suffix, as the line-diff driver does before the table.
void strip_common_ends(TablePair& pair) {
  const LineSpan a = pair.old_lines();
  const LineSpan b = pair.new_lines();
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  const auto middle = [&](const std::vector<Line>& records) {
    return std::vector<Line>(records.begin() + static_cast<std::ptrdiff_t>(prefix),
                             records.end() - static_cast<std::ptrdiff_t>(suffix));
  };
  pair.old_records = middle(pair.old_records);
  pair.new_records = middle(pair.new_records);
}

// One line of source-like text; blank lines and lone braces recur as they do in real code.
std::string make_line(std::mt19937& random) {
  const auto pick = static_cast<std::uint32_t>(random() % 100);
  if (pick < 12) return "";
  if (pick < 18) return "}";
  if (pick < 21) return "  return 0;";
  // 5,000 distinct statements, so longer texts repeat some of them.
  return "  value_" + std::to_string(random() % 5000) + " = compute(" +
         std::to_string(random() % 97) + ");";
}

void join_into(const std::vector<std::string>& lines, std::string& text) {
  for (const auto& line : lines) text += line + '\n';
}

// `count` lines against `count` lines of which half are the first text's, shuffled.
TablePair generated_pair(std::size_t count) {
  // Any fixed seed serves; one per size keeps the inputs of different sizes unrelated.
  std::mt19937 random(20240611u + static_cast<std::uint32_t>(count));
  std::vector<std::string> old_lines(count);
  for (auto& line : old_lines) line = make_line(random);
  std::vector<std::string> new_lines(old_lines.begin(),
                                     old_lines.begin() + static_cast<std::ptrdiff_t>(count / 2));
  while (new_lines.size() < count) new_lines.push_back(make_line(random) + " // new");
  std::shuffle(new_lines.begin(), new_lines.end(), random);
  TablePair pair;
  join_into(old_lines, pair.old_text);
  join_into(new_lines, pair.new_text);
  return pair;
}

// Splits both texts and strips their common ends. The lines view the pair's own texts, so the
// pair sits on the heap where it never moves.
std::unique_ptr<TablePair> finish(TablePair pair) {
  auto owned = std::make_unique<TablePair>(std::move(pair));
  owned->old_records = quillbar::diff::split_lines(owned->old_text);
  owned->new_records = quillbar::diff::split_lines(owned->new_text);
  strip_common_ends(*owned);
  return owned;
}

bool read_file(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

using TableRoutine = void (*)(LineSpan, LineSpan, std::vector<LineChange>&);

// Times `routine` on `pair`; counters give the table size and the cell rate.
void run_table(benchmark::State& state, const TablePair* pair, TableRoutine routine) {
  const auto rows = pair->old_records.size();
  const auto columns = pair->new_records.size();
  if (!quillbar::diff::table_cells_fit(rows, columns, quillbar::diff::TABLE_CELL_LIMIT)) {
    state.SkipWithError("the input needs more cells than the table limit");
    return;
  }
  std::vector<LineChange> out;
  out.reserve(rows + columns);
  for (auto _ : state) {
    out.clear();
    routine(pair->old_lines(), pair->new_lines(), out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const auto cells = static_cast<double>((rows + 1) * (columns + 1));
  state.counters["cells"] = cells;
  state.counters["cells/s"] =
      benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
}

void register_pair(const std::string& name, const TablePair* pair) {
  benchmark::RegisterBenchmark(("table_diff/" + name).c_str(), run_table, pair,
                               &quillbar::diff::testing::table_diff_entries)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("table_diff_reference/" + name).c_str(), run_table, pair,
                               &quillbar::diff::testing::table_diff_reference)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

// Usage: table_bench [benchmark flags] [OLD_FILE NEW_FILE]
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::unique_ptr<TablePair>> pairs;
  if (argc == 3) {
    TablePair pair;
    if (!read_file(argv[1], pair.old_text) || !read_file(argv[2], pair.new_text)) {
      std::fprintf(stderr, "table_bench: cannot read %s or %s\n", argv[1], argv[2]);
      return 2;
    }
    pairs.push_back(finish(std::move(pair)));
    register_pair("files", pairs.back().get());
  } else {
    // 2,800 lines is the harness's d8; 2,895 the largest square table within the limit.
    for (const std::size_t count : {1000u, 2800u, 2895u}) {
      pairs.push_back(finish(generated_pair(count)));
      register_pair(std::to_string(count) + "x" + std::to_string(count), pairs.back().get());
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
