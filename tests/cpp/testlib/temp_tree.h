// Fixture trees for the walk's tests: a fresh temporary folder filled from relative paths and
// links, removed with everything in it, without following links, when the fixture goes away.
// Header-only, since it reports through GoogleTest, which only the tests link.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quillbar::listing::testing {

// Removes `name` below the open directory `parent_fd`, descending into directories but never
// through links. Works at any depth because every step is relative to an open descriptor.
inline void remove_tree_at(int parent_fd, const char* name) {
  struct stat info {};
  if (fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    fchmodat(parent_fd, name, 0700, 0);
    const int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      DIR* stream = fdopendir(fd);
      std::vector<std::string> children;
      while (const dirent* entry = readdir(stream)) {
        const std::string_view child = entry->d_name;
        if (child != "." && child != "..") children.emplace_back(child);
      }
      for (const std::string& child : children) remove_tree_at(dirfd(stream), child.c_str());
      closedir(stream);
    }
    unlinkat(parent_fd, name, AT_REMOVEDIR);
  } else {
    unlinkat(parent_fd, name, 0);
  }
}

// A fixture tree in a fresh temporary folder, removed with everything in it on destruction.
class TempTree {
 public:
  TempTree() {
    const char* temp_dir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temp_dir != nullptr && *temp_dir != '\0' ? temp_dir : "/tmp") +
        "/quillbar-walk-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed: " << errno;
    root_ = pattern;
    chmod(root_.c_str(), 0755);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree() { remove_tree_at(AT_FDCWD, root_.c_str()); }

  const std::string& root() const { return root_; }
  std::string path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  // Creates each relative path with its missing parents; a trailing '/' makes a directory.
  void add(std::initializer_list<std::string_view> entries) const {
    for (std::string_view entry : entries) add_one(entry);
  }

  // Creates a symbolic link at `relative` whose content is `target`, exactly as given.
  void link(std::string_view relative, const std::string& target) const {
    make_parents(relative);
    ASSERT_EQ(symlink(target.c_str(), path(relative).c_str()), 0) << relative;
  }

 private:
  void make_parents(std::string_view relative) const {
    for (std::size_t slash = relative.find('/'); slash != std::string_view::npos;
         slash = relative.find('/', slash + 1)) {
      // chmod as well: the umask must not keep the unprivileged walk out.
      const std::string directory = path(relative.substr(0, slash));
      mkdir(directory.c_str(), 0755);
      chmod(directory.c_str(), 0755);
    }
  }

  void add_one(std::string_view entry) const {
    make_parents(entry);
    if (entry.ends_with('/')) return;
    const int fd = open(path(entry).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << entry;
    fchmod(fd, 0644);
    close(fd);
  }

  std::string root_;
};

}  // namespace quillbar::listing::testing
