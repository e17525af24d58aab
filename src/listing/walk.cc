// The tree walk: depth first, one open enumeration per level, paths built in one reusable
// buffer. Reported names are always valid UTF-8, and no directory is entered while it is
// already on the current descent path, so link cycles list each file once.
#include "listing/walk.h"

#include <array>
#include <cstdint>
#include <optional>

#include "listing/dir_reader.h"
#include "listing/utf16_order.h"

namespace quillbar::listing {
namespace {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// Separator of reported paths on every platform, so that listings compare across systems.
constexpr char REPORTED_SEPARATOR = '\\';

// Length of the UTF-8 sequence at the start of `text` if it is well formed, else 0 with
// `invalid_length` set to the bytes of its maximal invalid subpart (at least 1). The byte
// ranges are those of the Unicode well-formed table, which excludes overlongs, surrogates
// and code points above U+10FFFF; JavaScript's UTF-8 decoder replaces the same subparts.
std::size_t well_formed_length(std::string_view text, std::size_t& invalid_length) noexcept {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  std::size_t trailing = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // below: overlong
    high = lead == 0xED ? 0x9F : 0xBF;  // above: surrogate code points
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    low = lead == 0xF0 ? 0x90 : 0x80;   // below: overlong
    high = lead == 0xF4 ? 0x8F : 0xBF;  // above: beyond U+10FFFF
  } else {
    invalid_length = 1;  // a stray trailing byte, C0, C1 or F5..FF
    return 0;
  }
  for (std::size_t index = 1; index <= trailing; ++index) {
    // The subpart ends before the first byte that cannot continue it, or at the end.
    if (index >= text.size() || static_cast<unsigned char>(text[index]) < low ||
        static_cast<unsigned char>(text[index]) > high) {
      invalid_length = index;
      return 0;
    }
    low = 0x80;  // only the first trailing byte has a narrowed range
    high = 0xBF;
  }
  return trailing + 1;
}

// Appends `name` to `out` with every maximal invalid UTF-8 subpart replaced by U+FFFD.
void append_reported_name(std::string& out, std::string_view name) {
  std::size_t valid_start = 0;
  std::size_t position = 0;
  while (position < name.size()) {
    std::size_t invalid_length = 0;
    const std::size_t length = well_formed_length(name.substr(position), invalid_length);
    if (length != 0) {
      position += length;
      continue;
    }
    out.append(name.substr(valid_start, position - valid_start));
    out.append(REPLACEMENT_CHARACTER);
    position += invalid_length;
    valid_start = position;
  }
  out.append(name.substr(valid_start));
}

bool is_dot_or_dot_dot(std::string_view name) noexcept {
  return name == "." || name == "..";
}

// Directories that are never entered, by their reported name.
bool is_skipped_dir_name(std::string_view reported_name) noexcept {
  return (!reported_name.empty() && reported_name.front() == '.') ||
         reported_name == SKIPPED_DIR_NAME;
}

class TreeWalk {
 public:
  explicit TreeWalk(PathList& out) noexcept : out_(out) {}

  // Lists everything below the directory that `root` enumerates, which is at depth 0.
  void walk_root(DirReader& root) {
    if (!push_ancestor(root)) return;
    walk_dir(root, 0);
  }

 private:
  void walk_dir(DirReader& dir, std::size_t depth);
  void enter_child(DirReader& parent, std::size_t depth);
  bool push_ancestor(DirReader& dir);

  PathList& out_;
  // Relative path of the entry being looked at; each level truncates it back to its own length.
  std::string path_;
  // Identities of the directories on the current descent path, root first.
  std::array<DirIdentity, MAX_WALK_DEPTH + 1> ancestors_{};
  std::size_t ancestor_count_ = 0;
};

void TreeWalk::walk_dir(DirReader& dir, std::size_t depth) {
  const std::size_t base_length = path_.size();
  DirEntry entry;
  while (read_entry(dir, entry)) {
    if (is_dot_or_dot_dot(entry.name)) continue;
    path_.resize(base_length);
    if (base_length != 0) path_.push_back(REPORTED_SEPARATOR);
    const std::size_t name_start = path_.size();
    append_reported_name(path_, entry.name);

    EntryKind kind = entry.kind;
    if (kind == EntryKind::Unresolved) {
      const std::optional<EntryKind> target = follow_entry(dir);
      if (!target) continue;
      kind = *target;
    }
    if (kind == EntryKind::File) {
      out_.push_back(path_);
    } else if (depth < MAX_WALK_DEPTH &&
               !is_skipped_dir_name(std::string_view(path_).substr(name_start))) {
      enter_child(dir, depth);
    }
  }
  path_.resize(base_length);
}

void TreeWalk::enter_child(DirReader& parent, std::size_t depth) {
  const DirReaderPtr child = open_child_dir(parent);
  if (!child || !push_ancestor(*child)) return;
  walk_dir(*child, depth + 1);
  --ancestor_count_;
}

// Records `dir` on the descent path; false when it is already there or cannot be identified,
// and then it must not be walked.
bool TreeWalk::push_ancestor(DirReader& dir) {
  const std::optional<DirIdentity> identity = dir_identity(dir);
  if (!identity) return false;
  for (std::size_t index = 0; index < ancestor_count_; ++index) {
    if (ancestors_[index] == *identity) return false;
  }
  ancestors_[ancestor_count_++] = *identity;
  return true;
}

}  // namespace

void walk_project_dir(std::string_view root, PathList& out) {
  const DirReaderPtr reader = open_root_dir(root);
  if (!reader) return;
  TreeWalk walk(out);
  walk.walk_root(*reader);
}

PathList list_project_files(std::string_view root) {
  PathList paths;
  walk_project_dir(root, paths);
  if (paths.size() >= 2) sort_paths(paths);
  return paths;
}

}  // namespace quillbar::listing
