// Directory enumeration on POSIX systems. Every child is opened relative to its parent's open
// descriptor, so depth never runs into PATH_MAX; entry types come from readdir, and only links
// and entries of unreported type cost an fstatat.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "listing/dir_reader.h"

namespace quillbar::listing {

class DirReader {
 public:
  explicit DirReader(DIR* stream) noexcept : stream_(stream) {}
  DirReader(const DirReader&) = delete;
  DirReader& operator=(const DirReader&) = delete;
  ~DirReader() { closedir(stream_); }

  int descriptor() const noexcept { return dirfd(stream_); }
  DIR* stream() const noexcept { return stream_; }
  // The entry that read_entry delivered last; readdir keeps it valid until the next readdir.
  const char* current_name() const noexcept { return current_name_; }
  void set_current_name(const char* name) noexcept { current_name_ = name; }

 private:
  DIR* stream_;
  const char* current_name_ = "";
};

void DirReaderDeleter::operator()(DirReader* reader) const noexcept {
  delete reader;
}

namespace {

// O_CLOEXEC: the host may spawn processes while a walk runs on its worker thread.
constexpr int DIR_OPEN_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Wraps an open directory descriptor into a reader; takes ownership of `fd` in every case.
DirReaderPtr adopt_descriptor(int fd) {
  if (fd < 0) return nullptr;
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    close(fd);
    return nullptr;
  }
  return DirReaderPtr(new DirReader(stream));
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

}  // namespace

DirReaderPtr open_root_dir(std::string_view path) {
  // A NUL inside the text would make open() see a shorter, different path.
  if (path.empty() || path.find('\0') != std::string_view::npos) return nullptr;
  const std::string terminated(path);
  return adopt_descriptor(open(terminated.c_str(), DIR_OPEN_FLAGS));
}

DirReaderPtr open_child_dir(DirReader& parent) {
  return adopt_descriptor(openat(parent.descriptor(), parent.current_name(), DIR_OPEN_FLAGS));
}

bool read_entry(DirReader& reader, DirEntry& entry) {
  // A null from readdir is either the end or a failure; both end this directory.
  const dirent* record = readdir(reader.stream());
  if (record == nullptr) return false;
  reader.set_current_name(record->d_name);
  entry.name = std::string_view(record->d_name, std::strlen(record->d_name));
  entry.kind = kind_from_dirent_type(record->d_type);
  return true;
}

std::optional<EntryKind> follow_entry(DirReader& reader) {
  struct stat target {};
  // No AT_SYMLINK_NOFOLLOW: a link is classified by what it points to, and a dangling or
  // looping link fails here and is left out.
  if (fstatat(reader.descriptor(), reader.current_name(), &target, 0) != 0) return std::nullopt;
  return S_ISDIR(target.st_mode) ? EntryKind::Directory : EntryKind::File;
}

std::optional<DirIdentity> dir_identity(DirReader& reader) {
  struct stat self {};
  if (fstat(reader.descriptor(), &self) != 0) return std::nullopt;
  return DirIdentity{static_cast<std::uint64_t>(self.st_dev),
                     static_cast<std::uint64_t>(self.st_ino)};
}

}  // namespace quillbar::listing
