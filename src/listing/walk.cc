// The tree walk: depth first, one reader and one entry list per level, each directory read in
// full before its children. Reported names are always valid UTF-8. No directory is entered
// while it is already on the current descent path, so link cycles list each file once, and a
// walk stops once a directory reached through a link or below one would be entered more than
// MAX_LINK_ARRIVALS times, so links that branch cost at most that many walks of what they
// reach. Sorting each directory by key yields the tree in sorted order. A walk stops at the
// first shortage of a resource.
#include "listing/walk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "listing/dir_reader.h"
#include "listing/system_error.h"
#include "listing/utf16_order.h"
#include "support/utf8.h"

namespace quillbar::listing {
namespace {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// Appends `name` to `out` with every maximal invalid UTF-8 subpart replaced by U+FFFD, the
// subparts that JavaScript's UTF-8 decoder replaces.
void append_repaired_name(std::string& out, std::string_view name) {
  std::size_t valid_start = 0;
  std::size_t position = 0;
  while (position < name.size()) {
    const support::Utf8Sequence sequence = support::utf8_sequence_at(name.substr(position));
    if (sequence.well_formed) {
      position += sequence.length;
      continue;
    }
    out.append(name.substr(valid_start, position - valid_start));
    out.append(REPLACEMENT_CHARACTER);
    position += sequence.length;
    valid_start = position;
  }
  out.append(name.substr(valid_start));
}

// What one pass over a name's bytes tells: whether it is ASCII and whether it holds the
// separator.
struct NameScan {
  bool ascii = true;
  bool has_separator = false;
};

// Eight bytes at a time: names are short, and a call to memchr after a separate ASCII check
// cost more than the scan itself.
NameScan scan_name(std::string_view name) noexcept {
  constexpr std::uint64_t LOW_BITS = 0x0101010101010101ULL;
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
  constexpr std::uint64_t SEPARATORS = LOW_BITS * static_cast<unsigned char>(REPORTED_SEPARATOR);
  std::uint64_t seen = 0;
  std::uint64_t separator_found = 0;
  std::size_t at = 0;
  for (; at + sizeof seen <= name.size(); at += sizeof seen) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, sizeof word);
    seen |= word;
    // A byte is zero after the XOR exactly where it was the separator, and the classic test
    // below is nonzero exactly when some byte is zero (a borrow starts only at a zero byte).
    const std::uint64_t matched = word ^ SEPARATORS;
    separator_found |= (matched - LOW_BITS) & ~matched & HIGH_BITS;
  }
  bool tail_separator = false;
  for (; at < name.size(); ++at) {
    seen |= static_cast<unsigned char>(name[at]);
    tail_separator |= name[at] == REPORTED_SEPARATOR;
  }
  return NameScan{(seen & HIGH_BITS) == 0, tail_separator || separator_found != 0};
}

bool is_dot_or_dot_dot(std::string_view name) noexcept {
  return name == "." || name == "..";
}

// Directories that are never entered, by their reported name.
bool is_skipped_dir_name(std::string_view reported_name) noexcept {
  return (!reported_name.empty() && reported_name.front() == '.') ||
         reported_name == SKIPPED_DIR_NAME;
}

// Closes a level's enumeration on every way out of it; the reader stays for the next one.
class OpenDir {
 public:
  explicit OpenDir(DirReader& reader) noexcept : reader_(reader) {}
  OpenDir(const OpenDir&) = delete;
  OpenDir& operator=(const OpenDir&) = delete;
  ~OpenDir() { close_dir(reader_); }

 private:
  DirReader& reader_;
};

// One listed file or enterable directory of the directory being walked. Its key is the
// reported name, followed by the separator for a directory: the part that its paths, and only
// its paths, have after the parent's path. Kept small, since the insertion sort moves whole
// entries: a key or a native name is one name of at most a few hundred bytes.
struct LevelEntry {
  std::size_t key_offset = 0;
  std::uint32_t key_length = 0;
  // A directory's native name follows its key in the level's text.
  std::uint32_t native_length = 0;
  bool is_dir = false;
  // The enumeration did not say it is a directory: a link, or an entry of unreported type.
  bool via_link = false;
};

// The entries of one directory, read in full before any child is entered. One per level,
// reused for every directory at that level, so a warm walk allocates nothing here.
struct Level {
  std::string text;
  std::vector<LevelEntry> entries;

  std::string_view key(const LevelEntry& entry) const noexcept {
    return std::string_view(text).substr(entry.key_offset, entry.key_length);
  }
  std::string_view native_name(const LevelEntry& entry) const noexcept {
    return std::string_view(text).substr(entry.key_offset + entry.key_length, entry.native_length);
  }
};

// How often each directory reached through a link, or below one, has been entered: a table
// keyed by identity with linear probing that doubles when half full. A walk that meets no
// link never allocates it.
class VisitCounts {
 public:
  // Counts one more arrival at `identity`; false, counting nothing, once it had all its
  // arrivals.
  bool admit(const DirIdentity& identity) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    Slot& slot = find(identity);
    if (slot.visits == 0) {
      slot.identity = identity;
      ++used_;
    }
    if (slot.visits >= MAX_LINK_ARRIVALS) return false;
    ++slot.visits;
    return true;
  }

 private:
  struct Slot {
    DirIdentity identity;
    // 0 marks a free slot.
    std::uint16_t visits = 0;
  };
  static_assert(MAX_LINK_ARRIVALS < UINT16_MAX);

  // The finaliser of splitmix64 over all three numbers: inode numbers are dense and mostly
  // differ in their low bits, which the mask alone would keep, and 128-bit file ids may differ
  // in their upper half only.
  static std::size_t hash(const DirIdentity& identity) noexcept {
    std::uint64_t mixed = identity.object ^ (identity.object_high * 0xC2B2AE3D27D4EB4FULL) ^
                          (identity.volume * 0x9E3779B97F4A7C15ULL);
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ULL;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<std::size_t>(mixed ^ (mixed >> 31));
  }

  Slot& find(const DirIdentity& identity) noexcept {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t index = hash(identity) & mask;; index = (index + 1) & mask) {
      Slot& slot = slots_[index];
      if (slot.visits == 0 || slot.identity == identity) return slot;
    }
  }

  void grow() {
    // 64 slots: the few directories that ordinary links reach fit without growing.
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.visits != 0) find(slot.identity) = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Up to this many entries a directory is sorted by insertion: fewer comparisons than a merge
// sort's set-up costs, measured on trees of a few dozen entries per directory.
constexpr std::size_t INSERTION_SORT_LIMIT = 32;

// Directories above the root that are told apart from the rest; a root nested deeper than
// this has links to its higher holders bounded by the arrival count alone.
constexpr std::size_t MAX_ENCLOSING_DIRS = 128;

class TreeWalk {
 public:
  // Lists each directory's entries sorted by key, which lists the whole tree in sorted order
  // unless a name holds the separator or two sibling directories report the same name.
  explicit TreeWalk(ListedPaths& out) noexcept : out_(out) {}

  // Lists everything below `root`, which is at depth 0, and says in `listing` what kept the
  // listing from being whole, if anything did.
  void walk_root(const ListingRoot& root, ProjectListing& listing) {
    if (root.anchor() == nullptr) {
      listing.root_has_nul = !root.text().empty();
      if (root.text().empty()) listing.root_error = missing_path_error();
      return;
    }
    DirReader& reader = reader_at(0);
    const RootOpen opened = open_root_dir(reader, *root.anchor());
    if (opened.opened) {
      const OpenDir open(reader);
      if (admit(reader, false)) walk_dir(reader, 0);
    } else {
      note_shortage(reader);
      if (shortage_ == Shortage::None) listing.root_error = opened.error;
    }
    listing.shortage = shortage_;
    listing.fan_out_path = std::move(fan_out_path_);
  }

  // Whether the paths came out in sorted order: no name held the separator and no two sibling
  // directories were reported under the same name.
  bool listed_in_order() const noexcept { return !saw_separator_name_ && !saw_equal_dir_keys_; }

 private:
  void walk_dir(DirReader& dir, std::size_t depth);
  void read_level(DirReader& dir, std::size_t depth, Level& level);
  void sort_level(Level& level);
  void enter_child(DirReader& parent, const LevelEntry& entry, std::string_view native_name,
                   std::size_t depth);
  bool admit(DirReader& dir, bool counted);
  void note_shortage(const DirReader& reader) noexcept {
    shortage_ = first_shortage(shortage_, reader_shortage(reader));
  }
  bool stopped() const noexcept { return shortage_ != Shortage::None || fan_out_path_; }
  DirReader& reader_at(std::size_t depth);

  ListedPaths& out_;
  bool saw_separator_name_ = false;
  bool saw_equal_dir_keys_ = false;
  // Relative path of the directory being walked; each level truncates it back to its length.
  std::string path_;
  // One reader and one entry list per level reached so far, reused at that level.
  std::array<DirReaderPtr, MAX_WALK_DEPTH + 1> readers_{};
  std::array<Level, MAX_WALK_DEPTH + 1> levels_{};
  // Identities of the directories on the current descent path, root first.
  std::array<DirIdentity, MAX_WALK_DEPTH + 1> ancestors_{};
  std::size_t ancestor_count_ = 0;
  // Directories on the current descent path that were entered through a link.
  std::size_t links_on_path_ = 0;
  VisitCounts linked_visits_;
  // The directories that hold the root, found at the first link: a link to one of them leads
  // back around to the root, like a link to an ancestor.
  std::array<DirIdentity, MAX_ENCLOSING_DIRS> enclosing_{};
  std::size_t enclosing_count_ = 0;
  bool enclosing_known_ = false;
  Shortage shortage_ = Shortage::None;
  // Where links reached a directory once too often; the walk stops there.
  std::optional<std::string> fan_out_path_;
};

void TreeWalk::walk_dir(DirReader& dir, std::size_t depth) {
  Level& level = levels_[depth];
  read_level(dir, depth, level);
  sort_level(level);
  const std::size_t base_length = path_.size();
  for (const LevelEntry& entry : level.entries) {
    if (stopped()) break;
    if (!entry.is_dir) {
      out_.append_joined(path_, REPORTED_SEPARATOR, level.key(entry));
      continue;
    }
    if (base_length != 0) path_.push_back(REPORTED_SEPARATOR);
    path_.append(level.key(entry).substr(0, entry.key_length - 1));
    enter_child(dir, entry, level.native_name(entry), depth);
    path_.resize(base_length);
  }
}

// Fills `level` with the files of `dir` and the directories below it that are to be entered.
void TreeWalk::read_level(DirReader& dir, std::size_t depth, Level& level) {
  level.text.clear();
  level.entries.clear();
  DirEntry entry;
  while (read_entry(dir, entry)) {
    if (is_dot_or_dot_dot(entry.name)) continue;
    LevelEntry listed;
    listed.key_offset = level.text.size();
    const NameScan scan = scan_name(entry.name);
    // Pure ASCII, by far the common case, needs no repair; a repair neither adds nor removes
    // a separator, so the scan of the raw bytes holds for the reported name too.
    if (scan.ascii) {
      level.text.append(entry.name);
    } else {
      append_repaired_name(level.text, entry.name);
    }
    saw_separator_name_ |= scan.has_separator;
    const std::string_view name = std::string_view(level.text).substr(listed.key_offset);
    EntryKind kind = entry.kind;
    listed.via_link = kind == EntryKind::Unresolved;
    if (kind == EntryKind::Unresolved)
      kind = follow_entry(dir, entry.native_name).value_or(EntryKind::Unresolved);
    listed.is_dir = kind == EntryKind::Directory;
    listed.key_length = static_cast<std::uint32_t>(name.size() + (listed.is_dir ? 1 : 0));
    if (kind == EntryKind::Unresolved ||
        (listed.is_dir && (depth >= MAX_WALK_DEPTH || is_skipped_dir_name(name)))) {
      level.text.resize(listed.key_offset);
      continue;
    }
    // From here on `name` may dangle: the text grows.
    if (listed.is_dir) {
      level.text.push_back(REPORTED_SEPARATOR);
      listed.native_length = static_cast<std::uint32_t>(entry.native_name.size());
      level.text.append(entry.native_name);
    }
    level.entries.push_back(listed);
  }
  note_shortage(dir);
}

// Sorts the entries by key; equal keys keep their enumeration order.
void TreeWalk::sort_level(Level& level) {
  const auto key_less = [&level](const LevelEntry& a, const LevelEntry& b) {
    return utf16_less(level.key(a), level.key(b));
  };
  std::vector<LevelEntry>& entries = level.entries;
  if (entries.size() <= INSERTION_SORT_LIMIT) {
    // Most directories are this small; std::stable_sort would allocate its buffer each time.
    for (std::size_t index = 1; index < entries.size(); ++index) {
      const LevelEntry moving = entries[index];
      std::size_t hole = index;
      for (; hole > 0 && key_less(moving, entries[hole - 1]); --hole)
        entries[hole] = entries[hole - 1];
      entries[hole] = moving;
    }
  } else {
    std::stable_sort(entries.begin(), entries.end(), key_less);
  }
  // Equal directory keys mean that the paths below both directories interleave.
  for (std::size_t index = 1; index < level.entries.size(); ++index) {
    const LevelEntry& previous = level.entries[index - 1];
    const LevelEntry& current = level.entries[index];
    if (current.is_dir && previous.is_dir && level.key(previous) == level.key(current))
      saw_equal_dir_keys_ = true;
  }
}

void TreeWalk::enter_child(DirReader& parent, const LevelEntry& entry, std::string_view native_name,
                           std::size_t depth) {
  DirReader& child = reader_at(depth + 1);
  if (!open_child_dir(parent, native_name, child)) {
    note_shortage(child);
    return;
  }
  const OpenDir open(child);
  if (!admit(child, entry.via_link || links_on_path_ != 0)) return;
  links_on_path_ += entry.via_link ? 1 : 0;
  walk_dir(child, depth + 1);
  links_on_path_ -= entry.via_link ? 1 : 0;
  --ancestor_count_;
}

// Records `dir` on the descent path, and when `counted` as one more arrival at it; false when
// it is already on the path, holds the root, cannot be identified or has had all its arrivals
// (which stops the walk), and then it must not be walked.
bool TreeWalk::admit(DirReader& dir, bool counted) {
  const std::optional<DirIdentity> identity = dir_identity(dir);
  if (!identity) {
    note_shortage(dir);
    return false;
  }
  for (std::size_t index = 0; index < ancestor_count_; ++index) {
    if (ancestors_[index] == *identity) return false;
  }
  if (counted) {
    if (!enclosing_known_) {
      enclosing_count_ = enclosing_identities(*readers_[0], enclosing_);
      enclosing_known_ = true;
    }
    for (std::size_t index = 0; index < enclosing_count_; ++index) {
      if (enclosing_[index] == *identity) return false;
    }
    if (!linked_visits_.admit(*identity)) {
      fan_out_path_ = path_;
      return false;
    }
  }
  ancestors_[ancestor_count_++] = *identity;
  return true;
}

DirReader& TreeWalk::reader_at(std::size_t depth) {
  DirReaderPtr& reader = readers_[depth];
  if (!reader) reader = make_dir_reader();
  return *reader;
}

}  // namespace

ListingRoot::ListingRoot(std::string text) : text_(std::move(text)) {
  // A NUL inside the text would make the system see a shorter, different path.
  if (!text_.empty() && text_.find('\0') == std::string::npos) anchor_ = anchor_root(text_);
}

namespace {

// The first block holds a small project's listing; blocks then double up to the largest, which
// leaves at most that much unused at the end of a big listing.
constexpr std::size_t FIRST_BLOCK_BYTES = 16 * 1024;
constexpr std::size_t MAX_BLOCK_BYTES = 1024 * 1024;

}  // namespace

ListedPaths::ListedPaths(ListedPaths&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      free_(std::exchange(other.free_, nullptr)),
      room_(std::exchange(other.room_, 0)),
      next_block_(std::exchange(other.next_block_, 0)),
      paths_(std::move(other.paths_)) {
  other.blocks_.clear();
  other.paths_.clear();
}

ListedPaths& ListedPaths::operator=(ListedPaths&& other) noexcept {
  if (this == &other) return *this;
  blocks_ = std::move(other.blocks_);
  free_ = std::exchange(other.free_, nullptr);
  room_ = std::exchange(other.room_, 0);
  next_block_ = std::exchange(other.next_block_, 0);
  paths_ = std::move(other.paths_);
  other.blocks_.clear();
  other.paths_.clear();
  return *this;
}

char* ListedPaths::start_block(std::size_t length) {
  next_block_ = next_block_ == 0 ? FIRST_BLOCK_BYTES : std::min(next_block_ * 2, MAX_BLOCK_BYTES);
  // A path longer than a block gets a block of its own size.
  const std::size_t size = std::max(next_block_, length);
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  free_ = blocks_.back().get();
  room_ = size;
  return free_;
}

void ListedPaths::append(std::string_view path) {
  append_joined({}, REPORTED_SEPARATOR, path);
}

void ListedPaths::append_joined(std::string_view directory, char separator, std::string_view name) {
  const std::size_t length = directory.size() + (directory.empty() ? 0 : 1) + name.size();
  char* const start = make_room(length);
  char* at = start;
  if (!directory.empty()) {
    std::memcpy(at, directory.data(), directory.size());
    at += directory.size();
    *at++ = separator;
  }
  if (!name.empty()) std::memcpy(at, name.data(), name.size());
  paths_.emplace_back(start, length);
  free_ += length;
  room_ -= length;
}

void ListedPaths::sort() {
  std::stable_sort(paths_.begin(), paths_.end(), utf16_less);
}

ProjectListing list_project_paths(const ListingRoot& root) {
  ProjectListing listing;
  TreeWalk walk(listing.paths);
  walk.walk_root(root, listing);
  // An incomplete listing is thrown away, so there is no point in sorting it.
  if (!listing.complete()) return listing;
  // Paths that compare equal are the same text, so any sort gives the one right result.
  if (!walk.listed_in_order()) listing.paths.sort();
  return listing;
}

ProjectListing list_project_paths(std::string_view root) {
  return list_project_paths(ListingRoot(std::string(root)));
}

}  // namespace quillbar::listing
