// Interning of line texts into dense 32-bit ids with an open-addressing hash table under the
// process's keyed line hashes. Each old line is hashed once; a new line is hashed only when it
// does not continue a stretch of bytes that the new text shares with the old one. A line's
// bytes are compared only with lines whose hash matches. Ids are handed out in order of first
// appearance, old lines first. When the probes outrun their budget, which takes hashes that
// pile up, the map is dropped and the lines are numbered again under the strong hash, and past
// its budget by sorting; the ids are the same every way.
#include "diff/interning.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>

#include "support/byte_compare.h"
#include "support/fatal.h"

namespace quillbar::diff {

namespace {

using line_hash_detail::load_8;

// Byte equality of two lines with inline word compares: most lines are a few dozen bytes, for
// which a library call costs more than the compare. Reading the last word again where the
// length is not a multiple of eight is harmless for equality.
bool same_line(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const std::size_t size = a.size();
  if (size < 8) return a == b;
  for (std::size_t offset = 0; offset + 8 < size; offset += 8) {
    if (load_8(a.data() + offset) != load_8(b.data() + offset)) return false;
  }
  return load_8(a.data() + size - 8) == load_8(b.data() + size - 8);
}

void prefetch_address(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}

// The hash of one interning: the quick one first, the strong one when the quick one's probes
// ran out. One type for both keeps one copy of the interning loops, whose branch on `strong`
// goes the same way for every line.
struct LineHasher {
  const LineHashKey& key;
  bool strong;

  std::uint64_t operator()(std::string_view line) const {
    return strong ? strong_hash_line(line, key) : quick_hash_line(line, key);
  }
};

// Lines hashed ahead of their lookup: the slots of a whole batch are prefetched before the
// first of them is probed. Large enough to cover a memory access, small enough for the stack.
constexpr std::size_t HASH_BATCH = 32;

// Identity map from line bytes to LineId. A slot keeps the upper half of the line's hash as a
// tag and the position of the text's first line plus one (0 marks an empty slot), as one
// index over the old lines followed by the new ones. The id of that line is read from the ids
// handed out so far, which the caller appends in position order: a probe that hits reaches
// the bytes to compare through the position alone, and the map keeps nothing per id. A line's
// home slot is the top bits of its tag, so the map grows without hashing a line again.
// Every slot that a probe visits is paid from a budget; once it runs out, every later intern
// fails and the map is of no further use.
class LineIdMap {
 public:
  // Starts with one slot per old line, rounded up to a power of two: texts repeat many lines
  // and two versions of one text share most of theirs, so the distinct lines of both sides
  // rarely outnumber the old lines, and a slot per line of both sides would double the map for
  // nothing. The map doubles when it would be more than three quarters full, where linear
  // probes with tags still stay within a cache line or two. `old_ids` and `new_ids` are the
  // vectors to which the caller appends the id of each line that it interns.
  LineIdMap(LineSpan old_lines, LineSpan new_lines, const std::vector<LineId>& old_ids,
            const std::vector<LineId>& new_ids, std::uint64_t probe_budget)
      : old_lines_(old_lines),
        new_lines_(new_lines),
        old_ids_(old_ids),
        new_ids_(new_ids),
        probes_left_(probe_budget) {
    resize(std::bit_ceil(old_lines.size() + 2));
  }

  // The id of a line and the position of the first line with its text.
  struct Entry {
    LineId id;
    std::uint32_t first_position;
  };

  // Returns the entry of the line at `position` (old lines first, then new ones), whose
  // hash is `hash`, giving it the next free id when its text is new; nothing once the
  // probe budget has run out. The caller appends that id before it interns the next line.
  std::optional<Entry> intern(std::uint32_t position, std::uint64_t hash) {
    const std::string_view line = line_at(position);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t index = home(tag);; index = (index + 1) & index_mask_) {
      if (probes_left_ == 0) return std::nullopt;
      --probes_left_;
      Slot& slot = slots_[index];
      if (slot.position_plus_one == 0) return insert(slot, tag, position);
      const std::uint32_t first = slot.position_plus_one - 1;
      if (slot.tag == tag && same_line(line_at(first), line)) return Entry{id_at(first), first};
    }
  }

  // Asks for the slot where a probe for `hash` starts to be brought into the cache; the map
  // is far larger than the cache for big texts, so a probe would otherwise wait on memory.
  void prefetch(std::uint64_t hash) const {
    prefetch_address(&slots_[home(static_cast<std::uint32_t>(hash >> 32))]);
  }

  std::uint32_t size() const { return distinct_; }
  std::uint64_t probes_left() const { return probes_left_; }

 private:
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t position_plus_one = 0;
  };

  std::size_t home(std::uint32_t tag) const { return tag >> home_shift_; }

  std::string_view line_at(std::uint32_t position) const {
    return position < old_lines_.size() ? old_lines_[position]
                                        : new_lines_[position - old_lines_.size()];
  }

  LineId id_at(std::uint32_t position) const {
    return position < old_lines_.size() ? old_ids_[position]
                                        : new_ids_[position - old_lines_.size()];
  }

  Entry insert(Slot& slot, std::uint32_t tag, std::uint32_t position) {
    const LineId id = distinct_++;
    slot = Slot{tag, position + 1};
    if (std::uint64_t{distinct_} * 4 > slots_.size() * 3) grow();
    return {id, position};
  }

  // Empty slots, `count` of them (a power of two within 2^32, as tags have 32 bits). Distinct
  // lines number below 2^32 and the map is at least a quarter full before it doubles, so it
  // never needs more.
  void resize(std::size_t count) {
    support::check_invariant(count >= 2 && count <= (std::size_t{1} << 32), "map too large");
    slots_.assign(count, Slot{});
    index_mask_ = count - 1;
    home_shift_ = 32 - std::countr_zero(count);
  }

  // Doubles the slots and places every entry again at the home that its tag gives, paying
  // its probes from the budget; an entry that finds it spent is left out, and the map with it.
  void grow() {
    const std::vector<Slot> previous = std::move(slots_);
    resize(previous.size() * 2);
    for (const Slot& entry : previous) {
      if (entry.position_plus_one == 0) continue;
      std::size_t index = home(entry.tag);
      for (; slots_[index].position_plus_one != 0; index = (index + 1) & index_mask_) {
        if (probes_left_ == 0) return;
        --probes_left_;
      }
      slots_[index] = entry;
    }
  }

  LineSpan old_lines_;
  LineSpan new_lines_;
  const std::vector<LineId>& old_ids_;
  const std::vector<LineId>& new_ids_;
  std::vector<Slot> slots_;
  std::size_t index_mask_ = 0;
  int home_shift_ = 0;
  std::uint64_t probes_left_;
  LineId distinct_ = 0;
};

// Appends the ids of the old lines to `ids`, a batch of hashes at a time; false when the map's
// probe budget runs out.
bool intern_old(LineIdMap& map, LineSpan lines, LineHasher hash, std::vector<LineId>& ids) {
  std::uint64_t hashes[HASH_BATCH];
  for (std::size_t begin = 0; begin < lines.size(); begin += HASH_BATCH) {
    const std::size_t count = std::min(HASH_BATCH, lines.size() - begin);
    for (std::size_t i = 0; i < count; ++i) {
      hashes[i] = hash(lines[begin + i]);
      map.prefetch(hashes[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::optional<LineIdMap::Entry> entry =
          map.intern(static_cast<std::uint32_t>(begin + i), hashes[i]);
      if (!entry) return false;
      ids.push_back(entry->id);
    }
  }
  return true;
}

// The end of the bytes that the records of `lines` reach, measured from the text's first byte.
std::size_t bytes_end(LineSpan lines) {
  std::size_t end = 0;
  if (!lines.empty())
    end = std::size_t{lines.records().back().offset} + lines.records().back().length;
  return end;
}

// Number of lines from old line `guess` and new line `next` on whose bytes the two texts agree
// line for line: the bytes from the two lines' starts are compared in bulk, and each pair of
// records must lie at the same distance from those starts, with equal lengths, within the
// equal bytes. Lines that agree so are equal lines.
std::size_t equal_line_run(LineSpan old_lines, std::size_t guess, std::size_t old_end,
                           LineSpan new_lines, std::size_t next, std::size_t new_end) {
  const std::span<const Line> old_records = old_lines.records();
  const std::span<const Line> new_records = new_lines.records();
  const std::size_t old_start = old_records[guess].offset;
  const std::size_t new_start = new_records[next].offset;
  if (old_start > old_end || new_start > new_end) return 0;
  const std::size_t equal_bytes =
      support::first_difference(old_lines.base() + old_start, new_lines.base() + new_start,
                                std::min(old_end - old_start, new_end - new_start));
  const std::size_t most = std::min(old_records.size() - guess, new_records.size() - next);
  std::size_t count = 0;
  for (; count < most; ++count) {
    const Line old_line = old_records[guess + count];
    const Line new_line = new_records[next + count];
    const std::size_t distance = std::size_t{new_line.offset} - new_start;
    if (new_line.offset < new_start || old_line.offset < old_start ||
        std::size_t{old_line.offset} - old_start != distance ||
        old_line.length != new_line.length || distance + new_line.length > equal_bytes) {
      break;
    }
  }
  return count;
}

// Appends the ids of the new lines to `ids`, once every old line has its id. Two versions of
// a text share most lines in the same order, so the new lines are first compared with the old
// lines that follow the last one matched, in bulk over their bytes: every line of the stretch
// on which the two texts agree takes the id of its old line, with no hash and no probe. Any
// other line is looked up, and when its text is an old one, the guess moves to the old line
// after that text's first occurrence. The guess only saves work: every id is exact either way.
// False when the map's probe budget runs out.
bool intern_new(LineIdMap& map, LineSpan old_lines, std::span<const LineId> old_ids, LineSpan lines,
                LineHasher hash, std::vector<LineId>& ids) {
  const std::size_t old_end = bytes_end(old_lines);
  const std::size_t new_end = bytes_end(lines);
  std::size_t guess = 0;  // old position expected to equal the next new line
  for (std::size_t j = 0; j < lines.size();) {
    if (guess < old_lines.size()) {
      const std::size_t run = equal_line_run(old_lines, guess, old_end, lines, j, new_end);
      if (run > 0) {
        ids.insert(ids.end(), old_ids.begin() + static_cast<std::ptrdiff_t>(guess),
                   old_ids.begin() + static_cast<std::ptrdiff_t>(guess + run));
        guess += run;
        j += run;
        continue;
      }
      if (same_line(old_lines[guess], lines[j])) {
        ids.push_back(old_ids[guess++]);
        ++j;
        continue;
      }
    }
    const std::optional<LineIdMap::Entry> entry =
        map.intern(static_cast<std::uint32_t>(old_lines.size() + j), hash(lines[j]));
    if (!entry) return false;
    ids.push_back(entry->id);
    // A text new to this version leaves the guess where it is: the next new line may well be
    // the old line that this one was inserted before.
    if (entry->first_position < old_lines.size()) guess = entry->first_position + 1;
    ++j;
  }
  return true;
}

// Numbers the lines without hashing, for when the map's probes ran out: the positions of all
// lines (old ones first) sorted by their bytes, ties by position, so that each text's first
// position leads its run; then, in position order, a first position takes the next free id and
// any other the id of its run's first. The sort compares O(N log N) pairs of lines whatever
// their hashes, and the ids are those that the map hands out.
InternedLines intern_by_sorting(LineSpan old_lines, LineSpan new_lines) {
  const std::size_t old_count = old_lines.size();
  const auto line_at = [&](std::uint32_t position) {
    return position < old_count ? old_lines[position] : new_lines[position - old_count];
  };
  std::vector<std::uint32_t> order(old_count + new_lines.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int compared = line_at(a).compare(line_at(b));
    return compared < 0 || (compared == 0 && a < b);
  });
  // first[p]: the first position with the text of position p; then, in place, p's id.
  std::vector<std::uint32_t> first(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const bool leads = k == 0 || line_at(order[k]) != line_at(order[k - 1]);
    first[order[k]] = leads ? order[k] : first[order[k - 1]];
  }
  InternedLines result;
  LineId next = 0;
  for (std::uint32_t p = 0; p < first.size(); ++p) {
    if (p == old_count) result.old_distinct = next;
    // A run's first position is below p, so its entry holds an id already.
    first[p] = first[p] == p ? next++ : first[first[p]];
  }
  if (first.size() == old_count) result.old_distinct = next;
  result.distinct = next;
  result.old_ids.assign(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(old_count));
  result.new_ids.assign(first.begin() + static_cast<std::ptrdiff_t>(old_count), first.end());
  return result;
}

// Numbers the lines into `result` through a map under `hash` whose probes may visit
// `probe_budget` slots, and sets `probes` to the slots visited; false, with `result` of no
// use, when the budget runs out.
bool intern_hashed(LineSpan old_lines, LineSpan new_lines, LineHasher hash,
                   std::uint64_t probe_budget, InternedLines& result, std::uint64_t& probes) {
  result = InternedLines{};
  LineIdMap map(old_lines, new_lines, result.old_ids, result.new_ids, probe_budget);
  result.old_ids.reserve(old_lines.size());
  result.new_ids.reserve(new_lines.size());
  bool complete = intern_old(map, old_lines, hash, result.old_ids);
  result.old_distinct = map.size();
  complete =
      complete && intern_new(map, old_lines, result.old_ids, new_lines, hash, result.new_ids);
  result.distinct = map.size();
  probes = probe_budget - map.probes_left();
  return complete;
}

}  // namespace

InternedLines intern_lines(LineSpan old_lines, LineSpan new_lines) {
  InternTrace trace;
  return intern_lines(old_lines, new_lines, process_line_hash_key(), InternLimits{}, trace);
}

InternedLines intern_lines(LineSpan old_lines, LineSpan new_lines, const LineHashKey& key,
                           const InternLimits& limits, InternTrace& trace) {
  const std::size_t total = old_lines.size() + new_lines.size();
  // Positions, ids and the empty-slot marker (position + 1) must fit 32 bits.
  support::check_invariant(total < std::numeric_limits<std::uint32_t>::max(),
                           "too many lines to intern");
  InternedLines result;
  trace = InternTrace{};
  if (intern_hashed(old_lines, new_lines, LineHasher{key, false},
                    limits.quick_probes_per_line * total + limits.probe_allowance, result,
                    trace.quick_probes)) {
    trace.method = InternMethod::QuickHash;
    return result;
  }
  if (intern_hashed(old_lines, new_lines, LineHasher{key, true},
                    limits.strong_probes_per_line * total + limits.probe_allowance, result,
                    trace.strong_probes)) {
    trace.method = InternMethod::StrongHash;
    return result;
  }
  trace.method = InternMethod::Sorted;
  return intern_by_sorting(old_lines, new_lines);
}

// Old ids are numbered first, so a new id below the count of distinct old lines is shared.
bool shares_a_line(const InternedLines& ids) {
  return std::any_of(ids.new_ids.begin(), ids.new_ids.end(),
                     [&](LineId id) { return id < ids.old_distinct; });
}

}  // namespace quillbar::diff
