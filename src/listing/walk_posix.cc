// Directory enumeration on POSIX systems. A walk holds few descriptors whatever its depth: those
// of the top HELD_DESCRIPTORS levels of its descent path, the one of the directory being read,
// and an anchor wherever the path from the last one would grow too long or cross too many links.
// Every other directory is opened by its path relative to the nearest anchor once its parent has
// been read and closed, so depth never runs into PATH_MAX or the descriptor limit. Entry types come
// from the enumeration, and only links and entries of unreported type cost an fstatat. On Linux
// entries are read in batches by getdents64 into a buffer that each reader keeps for all the
// directories it opens.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__) && !defined(QUILLBAR_PORTABLE_DIR_READER)
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "listing/dir_reader.h"

namespace quillbar::listing {
namespace {

// O_CLOEXEC: the host may spawn processes while a walk runs on its worker thread.
constexpr int DIR_OPEN_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A directory whose own relative path leaves less than this room below PATH_MAX keeps its
// descriptor as an anchor: every child's path (one more name of at most NAME_MAX bytes and a
// separator) then stays below PATH_MAX.
constexpr std::size_t ANCHOR_ROOM = NAME_MAX + 2;

// Descriptors that the directories of one descent path keep open at most, the root's
// included, besides those the room rule keeps: the top levels of a walk, where most
// directories lie, then open each child by one name. Deeper directories are opened by their
// path from the deepest of these, one more name to resolve per level; on a tree nine levels
// deep that costs about 1.5% of a walk that holds every level.
constexpr int HELD_DESCRIPTORS = 6;

// Opens that fail for want of descriptors or kernel memory are tried again this many times,
// after waits of 1, 2, 4 and 8 ms: another thread's descriptors are often released by then.
constexpr int SHORTAGE_RETRIES = 4;

Shortage shortage_from_errno(int error) noexcept {
  switch (error) {
    case EMFILE:
      return Shortage::ProcessDescriptors;
    case ENFILE:
      return Shortage::SystemDescriptors;
    case ENOMEM:
      return Shortage::KernelMemory;
    default:
      return Shortage::None;
  }
}

void wait_milliseconds(long milliseconds) noexcept {
  timespec wait{0, milliseconds * 1'000'000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// openat for a directory, tried again at once when a signal interrupted it and briefly while
// resources are short; errno tells why it failed.
int open_dir_at(int base, const char* path) noexcept {
  for (int attempt = 0;;) {
    const int fd = openat(base, path, DIR_OPEN_FLAGS);
    if (fd < 0 && errno == EINTR) continue;
    if (fd >= 0 || attempt == SHORTAGE_RETRIES || shortage_from_errno(errno) == Shortage::None)
      return fd;
    wait_milliseconds(1L << attempt);
    ++attempt;
  }
}

// fstatat, tried again when a signal interrupted it: EINTR says nothing about the entry.
int stat_at(int base, const char* path, struct stat& info, int flags) noexcept {
  int result = 0;
  do {
    result = fstatat(base, path, &info, flags);
  } while (result != 0 && errno == EINTR);
  return result;
}

// The identity of the object that `info` describes: its device and inode.
DirIdentity identity_of(const struct stat& info) noexcept {
  return DirIdentity{static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino)};
}

EntryKind kind_from_dirent_type(unsigned char type) noexcept {
  switch (type) {
    case DT_DIR:
      return EntryKind::Directory;
    case DT_LNK:
    case DT_UNKNOWN:
      return EntryKind::Unresolved;
    default:
      return EntryKind::File;
  }
}

#if defined(__linux__) && !defined(QUILLBAR_PORTABLE_DIR_READER)

// The records of one open descriptor, read by getdents64 into a buffer kept across opens.
class EntrySource {
 public:
  EntrySource() = default;
  EntrySource(const EntrySource&) = delete;
  EntrySource& operator=(const EntrySource&) = delete;
  ~EntrySource() { close(); }

  // Takes ownership of `fd`; false, with nothing open, when it is not a descriptor.
  bool adopt(int fd) {
    if (fd < 0) return false;
    if (!buffer_) buffer_ = std::make_unique<char[]>(BATCH_BYTES);
    fd_ = fd;
    position_ = 0;
    end_ = 0;
    failure_ = 0;
    return true;
  }
  void close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int descriptor() const noexcept { return fd_; }
  // The errno of the read that ended the directory early, 0 after a normal end.
  int failure() const noexcept { return failure_; }

  // Delivers the next record; false at the end of the directory or on a failure.
  bool next(DirEntry& entry) noexcept {
    if (position_ == end_ && !refill()) return false;
    // Fields are copied out, not read through a dirent64 pointer: the bytes came from the
    // kernel into a char buffer, and records are only as aligned as the kernel pads them.
    const char* record = buffer_.get() + position_;
    unsigned short record_length = 0;
    std::memcpy(&record_length, record + offsetof(dirent64, d_reclen), sizeof record_length);
    const char* name = record + offsetof(dirent64, d_name);
    entry.name = std::string_view(name, std::strlen(name));
    entry.kind =
        kind_from_dirent_type(static_cast<unsigned char>(record[offsetof(dirent64, d_type)]));
    position_ += record_length;
    return true;
  }

 private:
  // glibc's readdir reads 32 KiB at a time too: a directory of several hundred entries takes
  // one call, and a reader per level of a deep walk stays small.
  static constexpr std::size_t BATCH_BYTES = 32 * 1024;

  bool refill() noexcept {
    ssize_t got = 0;
    do {
      // The raw system call: glibc has a getdents64 wrapper only from 2.30 on.
      got = ::syscall(SYS_getdents64, fd_, buffer_.get(), BATCH_BYTES);
    } while (got < 0 && errno == EINTR);
    // Zero is the end; a failure ends this directory as well.
    if (got < 0) failure_ = errno;
    if (got <= 0) return false;
    position_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
  }

  int fd_ = -1;
  int failure_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
};

#else

// One directory stream; readdir keeps the last entry valid until the next readdir.
class EntrySource {
 public:
  EntrySource() = default;
  EntrySource(const EntrySource&) = delete;
  EntrySource& operator=(const EntrySource&) = delete;
  ~EntrySource() { close(); }

  // Takes ownership of `fd`; false, with nothing open, when no stream can be made of it.
  bool adopt(int fd) {
    if (fd < 0) return false;
    failure_ = 0;
    stream_ = fdopendir(fd);
    if (stream_ == nullptr) {
      const int error = errno;
      ::close(fd);
      errno = error;
    }
    return stream_ != nullptr;
  }
  void close() noexcept {
    if (stream_ != nullptr) closedir(stream_);
    stream_ = nullptr;
  }
  int descriptor() const noexcept { return stream_ != nullptr ? dirfd(stream_) : -1; }
  int failure() const noexcept { return failure_; }

  // Delivers the next entry; a null from readdir is the end or a failure, and both end it.
  bool next(DirEntry& entry) noexcept {
    errno = 0;
    const dirent* record = readdir(stream_);
    if (record == nullptr) {
      failure_ = errno;
      return false;
    }
    entry.name = std::string_view(record->d_name, std::strlen(record->d_name));
    entry.kind = kind_from_dirent_type(record->d_type);
    return true;
  }

 private:
  DIR* stream_ = nullptr;
  int failure_ = 0;
};

#endif

}  // namespace

class DirReader {
 public:
  EntrySource& source() noexcept { return source_; }

  // `name` as the C string that the *at calls take, in a buffer reused for every call.
  const char* terminated(std::string_view name) {
    name_buffer_.assign(name);
    return name_buffer_.c_str();
  }

  // Records what ran out, if `error` names a shortage; the first one recorded stays.
  void note_failure(int error) noexcept {
    shortage_ = first_shortage(shortage_, shortage_from_errno(error));
  }
  Shortage shortage() const noexcept { return shortage_; }

  // Opens the root at `path` below `base`, and keeps its descriptor, from which every path
  // below it is opened; errno tells why it failed.
  bool open_root(int base, const std::string& path) {
    relative_.assign(path);
    held_above_ = 0;
    keep_descriptor_ = true;
    return adopt(open_dir_at(base, relative_.c_str()));
  }

  // Opens the directory that relative_ names below the descriptor `base`, which stays open
  // while this directory is walked; false, with the failure noted, when it cannot be opened.
  bool open_below(int base, int held_above) {
    anchor_ = base;
    held_above_ = held_above;
    keep_descriptor_ = held_above < HELD_DESCRIPTORS || relative_.size() + ANCHOR_ROOM > PATH_MAX;
    int fd = open_dir_at(base, relative_.c_str());
    // The kernel resolves at most 40 links in one path; a path through more, or one that the
    // room rule did not keep short enough, is opened a name at a time, as its parent would.
    if (fd < 0 && (errno == ELOOP || errno == ENAMETOOLONG) &&
        relative_.find('/') != std::string::npos) {
      fd = open_name_by_name(base);
      keep_descriptor_ = true;
    }
    return adopt(fd);
  }

  // Ends the enumeration once every entry is read: the descriptor is closed unless the
  // directory's children are to be opened from it.
  void finish_enumeration() noexcept {
    if (source_.failure() != 0) note_failure(source_.failure());
    if (keep_descriptor_) {
      anchor_ = source_.descriptor();
      relative_.clear();
    } else {
      source_.close();
    }
  }

  // Opens `child` as the directory this one lists under `name`.
  bool open_child(std::string_view name, DirReader& child) {
    if (relative_.empty()) {
      child.relative_.assign(name);
      return child.open_below(anchor_, held_above_ + 1);
    }
    child.relative_.assign(relative_).append(1, '/').append(name);
    return child.open_below(anchor_, held_above_);
  }

 private:
  bool adopt(int fd) {
    if (source_.adopt(fd)) return true;
    const int error = errno;
    note_failure(error);
    errno = error;
    return false;
  }

  // Opens relative_ below `base` one name at a time, holding at most one more descriptor.
  int open_name_by_name(int base) {
    int current = base;
    std::size_t start = 0;
    while (start <= relative_.size()) {
      std::size_t end = relative_.find('/', start);
      if (end == std::string::npos) end = relative_.size();
      const std::string_view name = std::string_view(relative_).substr(start, end - start);
      const int next = open_dir_at(current, terminated(name));
      const int error = errno;
      if (current != base) ::close(current);
      errno = error;
      if (next < 0) return -1;
      current = next;
      start = end + 1;
    }
    return current;
  }

  EntrySource source_;
  std::string name_buffer_;
  // The descriptor that relative_ starts from: this reader's own once it keeps it, else an
  // ancestor's, which outlives this directory's walk.
  int anchor_ = -1;
  // The path of this directory from anchor_, names joined by '/'; empty when anchor_ is it.
  std::string relative_;
  bool keep_descriptor_ = false;
  // Descriptors kept by the directories above this one.
  int held_above_ = 0;
  Shortage shortage_ = Shortage::None;
};

// A relative root is opened below a descriptor of the directory that was current when the
// listing was asked for; an absolute one is opened as it is. Where no descriptor of the current
// directory can be had, its path joined with the root stands in for it.
class RootAnchor {
 public:
  explicit RootAnchor(std::string_view root) : path_(root) {
    if (root.front() == '/') return;
    base_ = open_current_dir();
    if (base_ >= 0) return;
    base_ = AT_FDCWD;
    // getcwd fails where the current directory was removed or lies beyond PATH_MAX; the root
    // is then taken as it is, relative to the current directory of the walk.
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) != nullptr) {
      path_.assign(current).append(1, '/').append(root);
    }
  }
  RootAnchor(const RootAnchor&) = delete;
  RootAnchor& operator=(const RootAnchor&) = delete;
  ~RootAnchor() {
    if (base_ >= 0) ::close(base_);
  }

  int base() const noexcept { return base_; }
  const std::string& path() const noexcept { return path_; }

 private:
  // A descriptor that only anchors paths: O_PATH needs no read access to the directory,
  // which a relative path through it does not need either.
  static int open_current_dir() noexcept {
#if defined(O_PATH)
    constexpr int ANCHOR_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int ANCHOR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    int fd = -1;
    do {
      fd = ::open(".", ANCHOR_FLAGS);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }

  int base_ = AT_FDCWD;
  std::string path_;
};

void RootAnchorDeleter::operator()(RootAnchor* anchor) const noexcept {
  delete anchor;
}

RootAnchorPtr anchor_root(std::string_view root) {
  return RootAnchorPtr(new RootAnchor(root));
}

void DirReaderDeleter::operator()(DirReader* reader) const noexcept {
  delete reader;
}

DirReaderPtr make_dir_reader() {
  return DirReaderPtr(new DirReader());
}

RootOpen open_root_dir(DirReader& reader, const RootAnchor& anchor) {
  if (reader.open_root(anchor.base(), anchor.path())) return RootOpen{true, 0};
  return RootOpen{false, static_cast<std::uint32_t>(errno)};
}

bool open_child_dir(DirReader& parent, std::string_view native_name, DirReader& child) {
  return parent.open_child(native_name, child);
}

void close_dir(DirReader& reader) noexcept {
  reader.source().close();
}

bool read_entry(DirReader& reader, DirEntry& entry) {
  if (!reader.source().next(entry)) {
    reader.finish_enumeration();
    return false;
  }
  // Names are addressed by their own bytes here.
  entry.native_name = entry.name;
  return true;
}

std::optional<EntryKind> follow_entry(DirReader& reader, std::string_view native_name) {
  struct stat target {};
  // No AT_SYMLINK_NOFOLLOW: a link is classified by what it points to, and a dangling or
  // looping link fails here and is left out.
  if (stat_at(reader.source().descriptor(), reader.terminated(native_name), target, 0) != 0) {
    reader.note_failure(errno);
    return std::nullopt;
  }
  return S_ISDIR(target.st_mode) ? EntryKind::Directory : EntryKind::File;
}

// One fstat per directory entered, besides opening, reading and closing it: nothing cheaper
// tells the identity. An entry's d_ino, or that of ".", is not the fstat identity across mount
// points, btrfs subvolumes or overlay layers, and a plain child can be an ancestor without any
// link: through a bind mount, or after the ancestor was moved below its own descendant while
// the walk ran (two renames).
std::optional<DirIdentity> dir_identity(DirReader& reader) {
  struct stat self {};
  int result = 0;
  do {
    result = fstat(reader.source().descriptor(), &self);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    reader.note_failure(errno);
    return std::nullopt;
  }
  return identity_of(self);
}

std::size_t enclosing_identities(DirReader& root, std::span<DirIdentity> out) {
  std::string up;
  std::size_t found = 0;
  for (; found < out.size(); ++found) {
    up.append(up.empty() ? ".." : "/..");
    struct stat holder {};
    if (stat_at(root.source().descriptor(), up.c_str(), holder, 0) != 0) break;
    const DirIdentity identity = identity_of(holder);
    // The top of the file system is its own parent.
    if (found != 0 && identity == out[found - 1]) break;
    out[found] = identity;
  }
  return found;
}

Shortage reader_shortage(const DirReader& reader) noexcept {
  return reader.shortage();
}

}  // namespace quillbar::listing
