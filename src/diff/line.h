// Lines and the runs that make up the diff engine's result. A line is an 8-byte record of where
// it lies in the text it was cut from, never its bytes, and never holds the line feed that ends
// it; a LineSpan pairs records with that text's first byte, which gives their bytes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillbar::diff {

// Longest text the engine takes: every offset and length in it fits 32 bits. The addon's texts
// are the UTF-8 of JavaScript strings, which hold at most v8::String::kMaxLength UTF-16 units,
// 2^29 - 24 on 64-bit V8 (Node 18 to 26; 2^28 - 16 on 32-bit V8), at most three bytes each in
// UTF-8: below 1.61 GB, far within this. snapshot_diff and split_lines, where texts enter the
// engine, end the process on a longer text rather than keep a second, wider kind of line.
inline constexpr std::uint64_t MAX_TEXT_BYTES = 0xFFFF'FFFF;

// One line: the offset of its first byte in its text and its byte length. Half the size of a
// pointer and a length, which is what the arrays of lines of a large diff are made of.
struct Line {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;

  friend bool operator==(const Line&, const Line&) = default;
};
static_assert(sizeof(Line) == 8, "a line is two 32-bit fields");

// The record of the line text[start, end) of a text within MAX_TEXT_BYTES, whose offsets and
// lengths therefore fit 32 bits; the caller has checked that bound.
inline Line line_between(std::size_t start, std::size_t end) {
  return Line{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start)};
}

// Consecutive lines of one text, as a span of records with the text's first byte. Indexing
// gives a line's bytes; equality of lines is byte equality, nothing is normalised.
class LineSpan {
 public:
  LineSpan() = default;
  LineSpan(const char* base, std::span<const Line> records) : base_(base), records_(records) {}
  // The records of lines cut from `text`.
  LineSpan(std::string_view text, std::span<const Line> records) : LineSpan(text.data(), records) {}

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  std::string_view operator[](std::size_t index) const {
    const Line line = records_[index];
    return {base_ + line.offset, line.length};
  }

  LineSpan subspan(std::size_t offset, std::size_t count = std::dynamic_extent) const {
    return {base_, records_.subspan(offset, count)};
  }
  LineSpan first(std::size_t count) const { return {base_, records_.first(count)}; }
  LineSpan last(std::size_t count) const { return {base_, records_.last(count)}; }

  const char* base() const { return base_; }
  std::span<const Line> records() const { return records_; }

 private:
  const char* base_ = nullptr;
  std::span<const Line> records_;
};

// Dense number of a distinct line text within one diff; equal lines share an id.
using LineId = std::uint32_t;

enum class ChangeKind : std::uint8_t { Unchanged = 0, Removed = 1, Added = 2 };

// Consecutive entries of one kind whose lines lie next to each other in one array of lines:
// the engine's result, which the rendering reads without one entry per line. Unchanged and
// Removed runs view old lines, Added runs new lines. The array and its text must outlive the
// run.
struct ChangeRun {
  ChangeKind kind;
  LineSpan lines;
};

// Largest (rows + 1) * (columns + 1) for which the exact table diff runs: 2^23 cells, which
// bounds its bit-packed table at 1 MiB (and the tests' reference table of 32-bit cells at
// 32 MiB). Above it the linear-space Myers path takes over.
inline constexpr std::uint64_t TABLE_CELL_LIMIT = 8'388'608;

}  // namespace quillbar::diff
