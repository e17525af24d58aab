// Directory enumeration on POSIX systems. Every child is opened relative to its parent's open
// descriptor, so depth never runs into PATH_MAX; entry types come from the enumeration, and only
// links and entries of unreported type cost an fstatat. On Linux entries are read in batches
// by getdents64 into a buffer that each reader keeps for all the directories it opens.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "listing/dir_reader.h"

namespace quillbar::listing {
namespace {

// O_CLOEXEC: the host may spawn processes while a walk runs on its worker thread.
constexpr int DIR_OPEN_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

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

#if defined(__linux__)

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
    return true;
  }
  void close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int descriptor() const noexcept { return fd_; }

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
    if (got <= 0) return false;
    position_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
  }

  int fd_ = -1;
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
    stream_ = fdopendir(fd);
    if (stream_ == nullptr) ::close(fd);
    return stream_ != nullptr;
  }
  void close() noexcept {
    if (stream_ != nullptr) closedir(stream_);
    stream_ = nullptr;
  }
  int descriptor() const noexcept { return dirfd(stream_); }

  // Delivers the next entry; a null from readdir is the end or a failure, and both end it.
  bool next(DirEntry& entry) noexcept {
    const dirent* record = readdir(stream_);
    if (record == nullptr) return false;
    entry.name = std::string_view(record->d_name, std::strlen(record->d_name));
    entry.kind = kind_from_dirent_type(record->d_type);
    return true;
  }

 private:
  DIR* stream_ = nullptr;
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

 private:
  EntrySource source_;
  std::string name_buffer_;
};

void DirReaderDeleter::operator()(DirReader* reader) const noexcept {
  delete reader;
}

DirReaderPtr make_dir_reader() {
  return DirReaderPtr(new DirReader());
}

bool open_root_dir(DirReader& reader, std::string_view path) {
  // A NUL inside the text would make open() see a shorter, different path.
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  return reader.source().adopt(open(reader.terminated(path), DIR_OPEN_FLAGS));
}

bool open_child_dir(DirReader& parent, std::string_view native_name, DirReader& child) {
  const int fd =
      openat(parent.source().descriptor(), parent.terminated(native_name), DIR_OPEN_FLAGS);
  return child.source().adopt(fd);
}

void close_dir(DirReader& reader) noexcept {
  reader.source().close();
}

bool read_entry(DirReader& reader, DirEntry& entry) {
  if (!reader.source().next(entry)) return false;
  // Names are addressed by their own bytes here.
  entry.native_name = entry.name;
  return true;
}

std::optional<EntryKind> follow_entry(DirReader& reader, std::string_view native_name) {
  struct stat target {};
  // No AT_SYMLINK_NOFOLLOW: a link is classified by what it points to, and a dangling or
  // looping link fails here and is left out.
  if (fstatat(reader.source().descriptor(), reader.terminated(native_name), &target, 0) != 0)
    return std::nullopt;
  return S_ISDIR(target.st_mode) ? EntryKind::Directory : EntryKind::File;
}

std::optional<DirIdentity> dir_identity(DirReader& reader) {
  struct stat self {};
  if (fstat(reader.source().descriptor(), &self) != 0) return std::nullopt;
  return DirIdentity{static_cast<std::uint64_t>(self.st_dev),
                     static_cast<std::uint64_t>(self.st_ino)};
}

}  // namespace quillbar::listing
