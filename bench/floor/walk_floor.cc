// One directory at a time: open it relative to its parent's descriptor, read all of its
// entries (getdents64 on Linux), classify them by d_type (fstatat only for links and entries
// of unknown type), sort them by key (the name, plus a slash for a directory) and emit
// files and descend into directories in that order. Sorting each directory by key lists the
// whole tree in sorted order, so there is no sort of the full list. Each level keeps its
// buffers for the next directory at that level. The one guard is the ancestor check, without
// which a tree with links to its own ancestors (such as /usr/lib) never finishes: a directory is
// not entered while it is being walked. Its identity comes from fstat where the walk reads one,
// else from the entry (d_ino on the parent's device, or the link target's stat). Names that are
// not UTF-8 are not repaired: the benchmark trees hold only UTF-8 names.
#include "walk_floor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace bench_floor {
namespace {

constexpr std::size_t MAX_DEPTH = 64;
constexpr int OPEN_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// The addon's separator on POSIX, so that both lists compare equal.
constexpr char SEPARATOR = '/';

// UTF-16 code unit order of two UTF-8 strings: byte order, except that characters from
// U+10000 up (lead bytes F0..F4, a high surrogate first in UTF-16) sort before U+E000..U+FFFF
// (lead bytes EE and EF).
bool utf16_less(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t index = 0;
  // Eight bytes per step to the first difference; names share long prefixes.
  for (; index + 8 <= common; index += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data() + index, 8);
    std::memcpy(&y, b.data() + index, 8);
    if (x != y) {
      index += static_cast<std::size_t>(std::endian::native == std::endian::little
                                            ? std::countr_zero(x ^ y)
                                            : std::countl_zero(x ^ y)) /
               8;
      break;
    }
  }
  while (index < common && a[index] == b[index]) ++index;
  if (index == common) return a.size() < b.size();
  const auto x = static_cast<unsigned char>(a[index]);
  const auto y = static_cast<unsigned char>(b[index]);
  const bool x_high_bmp = x == 0xEE || x == 0xEF;
  const bool y_high_bmp = y == 0xEE || y == 0xEF;
  const bool x_supplementary = x >= 0xF0 && x <= 0xF4;
  const bool y_supplementary = y >= 0xF0 && y <= 0xF4;
  if ((x_high_bmp && y_supplementary) || (x_supplementary && y_high_bmp)) return y < x;
  return x < y;
}

// Where a directory lies, as far as the walk can tell without opening it.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const Identity&) const = default;
};

struct Key {
  std::uint32_t offset = 0;
  // A directory's key ends with the separator.
  std::uint32_t length = 0;
  bool is_dir = false;
  Identity identity;
};

struct Level {
  std::string names;
  std::vector<Key> keys;
#if defined(__linux__)
  std::unique_ptr<char[]> batch;
#endif

  std::string_view key(const Key& k) const noexcept {
    return std::string_view(names).substr(k.offset, k.length);
  }
};

class Walker {
 public:
  Walker(FloorListing& out, bool identify) : out_(out), identify_(identify) {}

  // Walks the directory open at fd, which lies at `identity`.
  void walk(int fd, std::size_t depth, Identity identity) {
    ancestors_.push_back(identity);
    Level& level = levels_[depth];
    read_level(fd, depth, level);
    sort_level(level);
    const std::size_t base = path_.size();
    for (const Key& key : level.keys) {
      const std::string_view name = level.key(key).substr(0, key.length - (key.is_dir ? 1 : 0));
      path_.resize(base);
      if (base != 0) path_.push_back(SEPARATOR);
      path_.append(name);
      if (!key.is_dir) {
        out_.entries.push_back({out_.bytes.size(), static_cast<std::uint32_t>(path_.size())});
        out_.bytes.insert(out_.bytes.end(), path_.begin(), path_.end());
        continue;
      }
      std::memcpy(name_buffer_, name.data(), name.size());
      name_buffer_[name.size()] = '\0';
      Identity child_identity = key.identity;
      if (!identify_ && is_ancestor(child_identity)) continue;
      const int child = openat(fd, name_buffer_, OPEN_FLAGS);
      if (child < 0) continue;
      if (identify_) {
        // What a walk that never enters a directory twice must read of each: its identity.
        struct stat status {};
        if (fstat(child, &status) != 0 || is_ancestor(child_identity = identity_of(status))) {
          close(child);
          continue;
        }
      }
      walk(child, depth + 1, child_identity);
      close(child);
    }
    path_.resize(base);
    ancestors_.pop_back();
  }

  static Identity identity_of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  }

 private:
  // Names in one directory differ, so any sort gives the one order. Most directories hold a
  // few dozen entries, where insertion needs the fewest comparisons.
  static void sort_level(Level& level) {
    const auto less = [&level](const Key& a, const Key& b) {
      return utf16_less(level.key(a), level.key(b));
    };
    std::vector<Key>& keys = level.keys;
    if (keys.size() > 32) {
      std::sort(keys.begin(), keys.end(), less);
      return;
    }
    for (std::size_t index = 1; index < keys.size(); ++index) {
      const Key moving = keys[index];
      std::size_t hole = index;
      for (; hole > 0 && less(moving, keys[hole - 1]); --hole) keys[hole] = keys[hole - 1];
      keys[hole] = moving;
    }
  }

  bool is_ancestor(const Identity& identity) const {
    return std::find(ancestors_.begin(), ancestors_.end(), identity) != ancestors_.end();
  }

  void add_entry(int fd, std::size_t depth, Level& level, const char* name, unsigned char type,
                 std::uint64_t inode) {
    const std::size_t length = std::strlen(name);
    if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'))) return;
    bool is_dir = type == DT_DIR;
    Identity identity{ancestors_.back().device, inode};
    if (type == DT_LNK || type == DT_UNKNOWN) {
      struct stat target {};
      if (fstatat(fd, name, &target, 0) != 0) return;
      is_dir = S_ISDIR(target.st_mode);
      identity = identity_of(target);
    }
    if (is_dir && (depth >= MAX_DEPTH || name[0] == '.' || std::strcmp(name, "node_modules") == 0))
      return;
    const auto offset = static_cast<std::uint32_t>(level.names.size());
    level.names.append(name, length);
    if (is_dir) level.names.push_back(SEPARATOR);
    level.keys.push_back(
        {offset, static_cast<std::uint32_t>(length + (is_dir ? 1 : 0)), is_dir, identity});
  }

  void read_level(int fd, std::size_t depth, Level& level) {
    level.names.clear();
    level.keys.clear();
#if defined(__linux__)
    constexpr std::size_t BATCH_BYTES = 32 * 1024;
    if (!level.batch) level.batch = std::make_unique<char[]>(BATCH_BYTES);
    for (;;) {
      const long got = syscall(SYS_getdents64, fd, level.batch.get(), BATCH_BYTES);
      if (got <= 0) return;
      for (long position = 0; position < got;) {
        const auto* record = reinterpret_cast<const dirent64*>(level.batch.get() + position);
        add_entry(fd, depth, level, record->d_name, record->d_type, record->d_ino);
        position += record->d_reclen;
      }
    }
#else
    DIR* stream = fdopendir(dup(fd));
    if (stream == nullptr) return;
    while (const dirent* record = readdir(stream))
      add_entry(fd, depth, level, record->d_name, record->d_type, record->d_ino);
    closedir(stream);
#endif
  }

  FloorListing& out_;
  bool identify_;
  std::string path_;
  std::array<Level, MAX_DEPTH + 1> levels_{};
  std::vector<Identity> ancestors_;
  char name_buffer_[1024] = {};
};

}  // namespace

void walk_floor(const char* root, FloorListing& out, bool identify) {
  const int fd = open(root, OPEN_FLAGS);
  if (fd < 0) return;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    close(fd);
    return;
  }
  Walker walker(out, identify);
  walker.walk(
      fd, 0,
      {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)});
  close(fd);
}

}  // namespace bench_floor
