// The walk under system calls that fail: this test program is linked with openat, fstatat and
// syscall wrapped (ld --wrap), so that a test can make the calls on one name, or the directory
// reads of one directory, fail with a chosen errno a chosen number of times. An interrupted
// call must be tried again, a shortage must be reported, and a directory whose enumeration
// fails part-way keeps what was read while the rest of the tree is listed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

#include "listing/walk.h"
#include "testlib/listed_strings.h"
#include "testlib/temp_tree.h"

namespace {

// The calls that can be made to fail.
enum class Call { Open, Stat, ReadDir };

// One armed failure: calls of `call` on a path ending in `/name` (or, for ReadDir, the reads
// of the directory opened under that name) fail with `error`, `times` times, after `skip`
// calls that pass. Tests run one at a time on one thread.
struct Injection {
  Call call = Call::Open;
  std::string name;
  int error = 0;
  int times = 0;
  int skip = 0;
  // What the injection saw: calls of the armed kind on the name, and the descriptor that the
  // directory was opened as.
  int seen = 0;
  int directory_fd = -1;
};

Injection injection;

bool names_target(const char* path) {
  const std::string_view text(path);
  return !injection.name.empty() &&
         (text == injection.name || text.ends_with("/" + injection.name));
}

// True, with errno set, when this call is to fail.
bool take_failure(Call call) {
  if (injection.call != call) return false;
  ++injection.seen;
  if (injection.skip > 0) {
    --injection.skip;
    return false;
  }
  if (injection.times == 0) return false;
  --injection.times;
  errno = injection.error;
  return true;
}

}  // namespace

extern "C" {
int __real_openat(int base, const char* path, int flags, ...);
int __real_fstatat(int base, const char* path, struct stat* info, int flags);
long __real_syscall(long number, ...);

int __wrap_openat(int base, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, unsigned));
    va_end(arguments);
  }
  if (names_target(path) && take_failure(Call::Open)) return -1;
  const int fd = __real_openat(base, path, flags, mode);
  if (names_target(path) && injection.call == Call::ReadDir) injection.directory_fd = fd;
  return fd;
}

int __wrap_fstatat(int base, const char* path, struct stat* info, int flags) {
  if (names_target(path) && take_failure(Call::Stat)) return -1;
  return __real_fstatat(base, path, info, flags);
}

// The walk calls syscall only for getdents64, with three arguments.
long __wrap_syscall(long number, long first, long second, long third) {
  if (number == SYS_getdents64 && first == injection.directory_fd && first >= 0 &&
      take_failure(Call::ReadDir))
    return -1;
  return __real_syscall(number, first, second, third);
}
}

namespace quillbar::listing {
namespace {

using Paths = testing::PathStrings;
using testing::listed_strings;
using testing::TempTree;

class WalkUnderFaults : public ::testing::Test {
 protected:
  void TearDown() override { injection = Injection{}; }
  static void arm(Call call, std::string name, int error, int times, int skip = 0) {
    injection = Injection{call, std::move(name), error, times, skip};
  }
};

TEST_F(WalkUnderFaults, InterruptedCallsAreTriedAgain) {
  TempTree tree;
  tree.add({"top.txt", "sub/inner.txt", "target/t.txt"});
  tree.link("link", "target/t.txt");
  const Paths expected{"link", "sub/inner.txt", "target/t.txt", "top.txt"};
  struct Case {
    Call call;
    std::string name;
  };
  for (const Case& test : {Case{Call::Open, "sub"}, Case{Call::Stat, "link"},
                           Case{Call::ReadDir, "sub"}, Case{Call::Open, tree.root()}}) {
    arm(test.call, test.name, EINTR, 3);
    const ProjectListing listing = list_project_paths(tree.root());
    EXPECT_TRUE(listing.complete()) << test.name;
    EXPECT_EQ(testing::path_strings(listing.paths), expected) << test.name;
    EXPECT_GE(injection.seen, 4) << test.name;
  }
}

TEST_F(WalkUnderFaults, ShortagesThatOutlastTheRetriesAreReported) {
  TempTree tree;
  tree.add({"a/f", "sub/inner.txt"});
  struct Case {
    int error;
    Shortage shortage;
  };
  for (const Case& test :
       {Case{EMFILE, Shortage::ProcessDescriptors}, Case{ENFILE, Shortage::SystemDescriptors},
        Case{ENOMEM, Shortage::KernelMemory}}) {
    arm(Call::Open, "sub", test.error, 100);
    EXPECT_EQ(list_project_paths(tree.root()).shortage, test.shortage) << test.error;
    // The first attempt and four retries.
    EXPECT_EQ(injection.seen, 5);
    // A shortage that passes within the retries costs nothing.
    arm(Call::Open, "sub", test.error, 2);
    EXPECT_EQ(listed_strings(tree.root()), (Paths{"a/f", "sub/inner.txt"}));
  }
}

TEST_F(WalkUnderFaults, OtherFailuresLeaveOnlyTheirEntryOut) {
  TempTree tree;
  tree.add({"a/f", "sub/inner.txt", "z.txt", "target/t.txt"});
  tree.link("link", "target/t.txt");
  arm(Call::Open, "sub", EIO, 1);
  EXPECT_EQ(listed_strings(tree.root()), (Paths{"a/f", "link", "target/t.txt", "z.txt"}));
  arm(Call::Stat, "link", EACCES, 1);
  EXPECT_EQ(listed_strings(tree.root()), (Paths{"a/f", "sub/inner.txt", "target/t.txt", "z.txt"}));
}

TEST_F(WalkUnderFaults, AnEnumerationThatFailsPartWayKeepsWhatItRead) {
  TempTree tree;
  // Names of 100 bytes: a batch of directory records holds some 280 of them.
  constexpr int FILES = 1000;
  for (int index = 0; index < FILES; ++index) {
    std::string name = "big/" + std::to_string(index);
    name.resize(4 + 100, 'x');
    tree.add({name});
  }
  tree.add({"a/f", "z/g"});
  arm(Call::ReadDir, "big", EIO, 1, 1);
  const ProjectListing listing = list_project_paths(tree.root());
  if (injection.directory_fd < 0) GTEST_SKIP() << "this build reads directories with readdir";
  ASSERT_TRUE(listing.complete());
  const Paths listed = testing::path_strings(listing.paths);
  const auto big =
      static_cast<int>(std::count_if(listed.begin(), listed.end(), [](const std::string& path) {
        return path.starts_with("big/");
      }));
  // The first batch is kept, the rest of the directory is left out, its siblings are whole.
  EXPECT_GT(big, 0);
  EXPECT_LT(big, FILES);
  EXPECT_EQ(listed.front(), "a/f");
  EXPECT_EQ(listed.back(), "z/g");
}

}  // namespace
}  // namespace quillbar::listing
