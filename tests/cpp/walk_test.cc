// Tests of the project tree walk on real trees: skip rules, links, cycles, depth, very long
// paths, name repair and unreadable directories. Every tree is built in a fresh temporary
// folder by TempTree and removed afterwards without following links.
#include "listing/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listing/utf16_order.h"
#include "testlib/listed_strings.h"
#include "testlib/temp_tree.h"

namespace quillbar::listing {
namespace {

using Paths = testing::PathStrings;
using testing::listed_strings;
using testing::TempTree;

Paths sorted(Paths paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(WalkProjectDir, SkipsDotDirectoriesAndNodeModulesOnlyByExactName) {
  TempTree tree;
  tree.add({"a.txt", ".env", ".git/config", "src/main.js", "node_modules/x/index.js", "lib/.github",
            "lib/.cache/x.js", "deep/a/node_modules/y.js", "deep/Node_Modules/z.js",
            "deep/b/node_modules", "empty/", "nested_empty/inner/"});
  EXPECT_EQ(listed_strings(tree.root()),
            (Paths{".env", "a.txt", "deep/Node_Modules/z.js", "deep/b/node_modules", "lib/.github",
                   "src/main.js"}));
}

TEST(WalkProjectDir, SortsInJavaScriptOrder) {
  TempTree tree;
  tree.add({"ab.txt", "a_b.txt", "a/b.txt", "a0", "a.txt", "B.txt", "x\xEF\xBC\xA1",
            "x\xF0\x9F\x98\x80"});
  // The separator sorts after '.' and before the digits.
  const Paths expected{"B.txt",        "a.txt",  "a/b.txt",           "a0",
                       "a_b.txt",      "ab.txt", "x\xF0\x9F\x98\x80",  // U+1F600 before U+FF21
                       "x\xEF\xBC\xA1"};
  EXPECT_EQ(listed_strings(tree.root()), expected);
}

struct OrderTreeCase {
  std::string_view label;
  std::vector<std::string> entries;
  Paths expected;
};

void PrintTo(const OrderTreeCase& test, std::ostream* out) {
  *out << test.label;
}

class SortedListing : public ::testing::TestWithParam<OrderTreeCase> {};

// Trees where sorting each directory by name alone would go wrong, and the two cases where
// sorting each directory cannot give the order at all.
const OrderTreeCase ORDER_TREE_CASES[] = {
    // '.' sorts below the separator and '0' above it, so the folder "a" goes between them.
    {"folder_between_neighbour_names",
     {"a.", "a0", "a/x", "a.b/y", "a-c", "a!"},
     {"a!", "a-c", "a.", "a.b/y", "a/x", "a0"}},
    // Both folders are reported as U+FFFD, so their files interleave whichever comes first.
    {"sibling_folders_reported_alike",
     {"\xFF/a", "\xFE/b", "\xFF/c", "\xFE/d", "z"},
     {"z", "\uFFFD/a", "\uFFFD/b", "\uFFFD/c", "\uFFFD/d"}},
    // A backslash is part of a name, so a file named "a\\b" and the file b in folder a stay
    // two paths.
    {"names_holding_a_backslash_stay_apart",
     {"a\\b", "a/b", "a/c", "a\\a", "a\\c\\d"},
     {"a/b", "a/c", "a\\a", "a\\b", "a\\c\\d"}},
    // The same with the backslash inside the first eight bytes of a longer name.
    {"long_name_holding_a_backslash",
     {"abcdefg\\b.txt", "abcdefg/a", "abcdefg/c"},
     {"abcdefg/a", "abcdefg/c", "abcdefg\\b.txt"}},
};

TEST_P(SortedListing, IsTheOrderOfAllPaths) {
  TempTree tree;
  for (const std::string& entry : GetParam().entries) tree.add({entry});
  EXPECT_EQ(listed_strings(tree.root()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Trees, SortedListing, ::testing::ValuesIn(ORDER_TREE_CASES),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

// Builds random trees from name parts chosen to meet at the separator's place in the order:
// prefixes, bytes on both sides of the backslash, the backslash itself, names repaired alike,
// code points whose UTF-16 order differs from their byte order, and skipped names.
class RandomTree {
 public:
  explicit RandomTree(std::uint32_t seed) : random_(seed) {}

  void build(const TempTree& tree) { fill(tree, "", 0); }

 private:
  static constexpr std::string_view PARTS[] = {"a",
                                               "b",
                                               "a.b",
                                               "a_b",
                                               "a[",
                                               "a\\",
                                               "\\b",
                                               "\xFF",
                                               "\xFE",
                                               "\xC3\xA9",
                                               "Z",
                                               "\xEF\xBC\xA1",
                                               "\xF0\x9F\x98\x80",
                                               ".d",
                                               "node_modules"};
  // Deep and wide enough for every part to meet every other one below a common folder.
  static constexpr int MAX_DEPTH = 3;
  static constexpr int MAX_ENTRIES = 6;

  void fill(const TempTree& tree, const std::string& folder, int depth) {
    std::set<std::string> used;
    for (int count = pick(MAX_ENTRIES + 1); count > 0; --count) {
      std::string name(PARTS[pick(std::size(PARTS))]);
      if (pick(2) == 0) name += PARTS[pick(std::size(PARTS))];
      if (!used.insert(name).second) continue;
      const std::string relative = folder + name;
      if (depth < MAX_DEPTH && pick(3) == 0) {
        tree.add({relative + "/"});
        fill(tree, relative + "/", depth + 1);
      } else {
        tree.add({relative});
      }
    }
  }

  int pick(std::size_t bound) {
    return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_));
  }

  std::mt19937 random_;
};

// The reported form of a RandomTree name: its only invalid bytes are lone 0xFF and 0xFE.
std::string reported_random_name(std::string_view name) {
  std::string reported;
  for (const char byte : name) {
    const auto value = static_cast<unsigned char>(byte);
    reported += value == 0xFF || value == 0xFE ? std::string("\uFFFD") : std::string(1, byte);
  }
  return reported;
}

// An independent walk of a RandomTree (no links, nothing unreadable): every file below
// `directory`, joined by backslashes, skipping dot folders and node_modules, in any order.
void reference_walk(const std::string& directory, const std::string& prefix, Paths& out) {
  DIR* stream = opendir(directory.c_str());
  ASSERT_NE(stream, nullptr) << directory;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string reported = prefix + reported_random_name(name);
    struct stat info {};
    ASSERT_EQ(lstat((directory + "/" + name).c_str(), &info), 0) << name;
    if (!S_ISDIR(info.st_mode)) {
      out.push_back(reported);
    } else if (name.front() != '.' && name != SKIPPED_DIR_NAME) {
      reference_walk(directory + "/" + name, reported + "/", out);
    }
  }
  closedir(stream);
}

TEST(ListProjectPaths, EqualsTheSortOfAnIndependentWalkOnRandomTrees) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    TempTree tree;
    RandomTree(seed).build(tree);
    Paths expected;
    reference_walk(tree.root(), "", expected);
    // Paths that compare equal are the same text, so the sort need not be stable.
    std::sort(expected.begin(), expected.end(), utf16_less);
    ASSERT_EQ(listed_strings(tree.root()), expected) << "seed " << seed;
  }
}

TEST(WalkProjectDir, FollowsLinksByTargetAndSkipsLinkedDirsByLinkName) {
  TempTree tree;
  tree.add({"files/target.txt", "dirs/real/inner.txt"});
  tree.link("to_file", tree.path("files/target.txt"));
  tree.link("to_dir", "dirs/real");
  tree.link("dangling", tree.path("missing"));
  tree.link("node_modules", tree.path("dirs/real"));
  tree.link(".hidden_dir_link", tree.path("dirs/real"));
  tree.link("file_links/node_modules", "../files/target.txt");
  tree.link("file_links/.dot_file_link", "../files/target.txt");
  tree.link("loop", "loop");
  // Anything that is not a directory is a file, and a link to one too.
  ASSERT_EQ(mkfifo(tree.path("files/pipe").c_str(), 0644), 0);
  tree.link("to_pipe", "files/pipe");
  EXPECT_EQ(listed_strings(tree.root()),
            (Paths{"dirs/real/inner.txt", "file_links/.dot_file_link", "file_links/node_modules",
                   "files/pipe", "files/target.txt", "to_dir/inner.txt", "to_file", "to_pipe"}));
}

TEST(WalkProjectDir, LinksToAncestorsAreNotEnteredAgain) {
  TempTree tree;
  tree.add({"f0", "a/f"});
  tree.link("a/up_to_root", tree.root());
  tree.link("a/up_to_self", ".");
  tree.link("a/up_to_parent", "..");
  EXPECT_EQ(listed_strings(tree.root()), (Paths{"a/f", "f0"}));
}

TEST(WalkProjectDir, LinksToOtherDirectoriesAreEnteredUntilTheyLoop) {
  TempTree tree;
  tree.add({"x/fx", "y/fy"});
  tree.link("x/to_y", "../y");
  tree.link("y/to_x", "../x");
  EXPECT_EQ(listed_strings(tree.root()), (Paths{"x/fx", "x/to_y/fy", "y/fy", "y/to_x/fx"}));
}

TEST(WalkProjectDir, PlainDirectoryBelowALinkThatIsTheRootIsNotEnteredAgain) {
  // root/up leads to the root's parent, whose plain entry "root" is the root itself.
  TempTree tree;
  tree.add({"root/file"});
  tree.link("root/up", "..");
  EXPECT_EQ(listed_strings(tree.path("root")), (Paths{"file"}));
}

// A folder of two files, one of them in a subfolder, linked from `links` packages.
void add_shared_folder(const TempTree& tree, int links) {
  tree.add({"shared/f", "shared/sub/g"});
  for (int link = 1; link <= links; ++link)
    tree.link("packages/p" + std::to_string(link) + "/assets", "../../shared");
}

TEST(WalkProjectDir, AFolderLinkedFromEveryPackageIsListedUnderEachLink) {
  TempTree tree;
  add_shared_folder(tree, 20);
  tree.link("docs/img", "../shared");
  const Paths listed = listed_strings(tree.root());
  Paths expected{"docs/img/f", "docs/img/sub/g", "shared/f", "shared/sub/g"};
  for (int link = 1; link <= 20; ++link) {
    const std::string package = "packages/p" + std::to_string(link) + "/assets/";
    expected.push_back(package + "f");
    expected.push_back(package + "sub/g");
  }
  EXPECT_EQ(listed, sorted(expected));
}

TEST(WalkProjectDir, LinksMayReachAFolderAsOftenAsTheBoundAndNoMore) {
  for (const int links :
       {static_cast<int>(MAX_LINK_ARRIVALS), static_cast<int>(MAX_LINK_ARRIVALS) + 1}) {
    TempTree tree;
    add_shared_folder(tree, links);
    const ProjectListing listing = list_project_paths(tree.root());
    if (links == static_cast<int>(MAX_LINK_ARRIVALS)) {
      EXPECT_TRUE(listing.complete());
      EXPECT_EQ(listing.paths.size(), 2u * (MAX_LINK_ARRIVALS + 1));
    } else {
      // The packages are walked in sorted order, p1, p10, p100, p1000, p1001, ...: p999 is the
      // last and the one link too many; its subfolder is never reached.
      EXPECT_EQ(listing.fan_out_path, std::optional<std::string>("packages/p999/assets"));
    }
  }
}

// L1 to L`levels` side by side, each holding f and two links to the next one.
void add_link_ladder(const TempTree& tree, int levels) {
  for (int level = 1; level <= levels; ++level) {
    const std::string dir = "L" + std::to_string(level);
    tree.add({dir + "/f"});
    if (level == levels) continue;
    tree.link(dir + "/a", "../L" + std::to_string(level + 1));
    tree.link(dir + "/b", "../L" + std::to_string(level + 1));
  }
}

TEST(WalkProjectDir, LinksThatBranchAtEveryLevelAreListedInFullUpToTheBound) {
  // L1 is walked once and level k 2^k - 1 times: once where it lies and twice for each walk
  // of level k - 1. The 2^10 - 2 arrivals at L10 are within the bound.
  TempTree tree;
  add_link_ladder(tree, 10);
  const Paths listed = listed_strings(tree.root());
  EXPECT_EQ(listed.size(), (1u << 11) - 2u - 10u);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "L1/a/b/a/f"), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "L9/b/f"), 1);
}

TEST(WalkProjectDir, LinksThatBranchBeyondTheBoundStopTheListingEarly) {
  // L11 would be reached 2^11 - 2 times: the walk below L1 reaches it 1,024 times, and the
  // first link from L10 where it lies is one too many. In a ladder of 40, L40 is reached 1,024
  // times below L1/a/.../a (28 links) and once more on the first way down through its b.
  std::string down_to_l40 = "L1/";
  for (int link = 0; link < 28; ++link) down_to_l40 += "a/";
  down_to_l40 += "b";
  for (int link = 0; link < 10; ++link) down_to_l40 += "/a";
  for (const auto& [levels, stopped_at] :
       {std::pair<int, std::string>{11, "L10/a"}, {40, down_to_l40}}) {
    TempTree tree;
    add_link_ladder(tree, levels);
    const ProjectListing listing = list_project_paths(tree.root());
    EXPECT_FALSE(listing.complete());
    EXPECT_EQ(listing.fan_out_path, std::optional<std::string>(stopped_at)) << levels;
  }
}

TEST(WalkProjectDir, LinksToDirectoriesHoldingTheRootAreNotEntered) {
  TempTree tree;
  tree.add({"project/f", "sibling/g"});
  tree.link("project/up", "..");
  tree.link("project/top", "/");
  tree.link("project/to_sibling", "../sibling");
  EXPECT_EQ(listed_strings(tree.path("project")), (Paths{"f", "to_sibling/g"}));
}

#if defined(__linux__)
// Exit codes of the bind-mount child below.
constexpr int BIND_CHILD_MATCHED = 0;
constexpr int BIND_CHILD_DIFFERED = 1;
constexpr int BIND_CHILD_CANNOT_MOUNT = 99;

// Writes `text` to the file at `path`; false on any failure.
bool write_file(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// A mount namespace of its own, through a user namespace where the process lacks the right.
bool enter_private_mount_namespace() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  // Mounts made below must not reach the namespace that the test runs in. The kernel ignores
  // the source and type of a propagation change and of a bind; they are named all the same, as
  // checkers such as valgrind take a null type for a bad pointer.
  return mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In a child process with its own mount namespace, binds each source over its target (both
// below `root`), lists `root` and exits with whether the listing equals `expected`.
int list_with_binds(const TempTree& tree,
                    const std::vector<std::pair<std::string, std::string>>& binds,
                    const Paths& expected) {
  const pid_t child = fork();
  if (child == 0) {
    if (!enter_private_mount_namespace()) _exit(BIND_CHILD_CANNOT_MOUNT);
    for (const auto& [source, target] : binds) {
      if (mount(tree.path(source).c_str(), tree.path(target).c_str(), "none", MS_BIND, nullptr) !=
          0)
        _exit(BIND_CHILD_CANNOT_MOUNT);
    }
    _exit(listed_strings(tree.root()) == expected ? BIND_CHILD_MATCHED : BIND_CHILD_DIFFERED);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// No link is involved: a bind mount shows an ancestor again under a plain directory, which
// only the identity of each entered directory reveals.
TEST(WalkProjectDir, BindMountsOfAncestorsAreNotEnteredAgain) {
  TempTree tree;
  tree.add({"f0", "a/f", "a/b/g", "a/b/to_root/", "a/b/to_a/", "a/b/to_sib/", "sib/h"});
  const int outcome =
      list_with_binds(tree, {{"", "a/b/to_root"}, {"a", "a/b/to_a"}, {"sib", "a/b/to_sib"}},
                      Paths{"a/b/g", "a/b/to_sib/h", "a/f", "f0", "sib/h"});
  if (outcome == BIND_CHILD_CANNOT_MOUNT) GTEST_SKIP() << "this process cannot bind mounts";
  EXPECT_EQ(outcome, BIND_CHILD_MATCHED);
}
#endif

// Exit codes of the descriptor-limit child below.
constexpr int CHILD_LISTED_ALL = 0;
constexpr int CHILD_LISTED_SHORT = 1;
constexpr int CHILD_REPORTED_SHORTAGE = 2;
// The child could not set its descriptor limit (valgrind, for one, refuses to).
constexpr int CHILD_CANNOT_LIMIT = 99;

// In a child process whose descriptor limit leaves `spare` descriptors free, lists `root`
// and exits with how that went, compared with `expected_count` paths.
int list_with_spare_descriptors(const std::string& root, int spare, std::size_t expected_count) {
  const pid_t child = fork();
  if (child == 0) {
    int highest = 0;
    for (int fd = 0; fd < 1024; ++fd) {
      if (fcntl(fd, F_GETFD) != -1) highest = fd;
    }
    // Fill the gaps below the highest descriptor, so that the limit leaves exactly `spare`.
    int filler = dup(0);
    while (filler >= 0 && filler < highest) filler = dup(0);
    if (filler > highest) close(filler);
    const rlimit limit{static_cast<rlim_t>(highest + 1 + spare),
                       static_cast<rlim_t>(highest + 1 + spare)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(CHILD_CANNOT_LIMIT);
    const ProjectListing listing = list_project_paths(root);
    if (listing.shortage == Shortage::ProcessDescriptors) _exit(CHILD_REPORTED_SHORTAGE);
    _exit(listing.shortage == Shortage::None && listing.paths.size() == expected_count
              ? CHILD_LISTED_ALL
              : CHILD_LISTED_SHORT);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WalkProjectDir, HoldsAFewDescriptorsAtAnyDepthAndReportsRunningOut) {
  TempTree tree;
  std::string relative;
  for (int level = 1; level <= static_cast<int>(MAX_WALK_DEPTH); ++level) {
    relative.append("d").append(std::to_string(level)).append("/");
    tree.add({relative + "f"});
  }
  tree.link("d1/d2/back_to_d1", "..");
  // The top six levels, the directory being read and one more on a path through many links.
  const int listed = list_with_spare_descriptors(tree.root(), 8, MAX_WALK_DEPTH);
  if (listed == CHILD_CANNOT_LIMIT)
    GTEST_SKIP() << "this process cannot lower its descriptor limit";
  EXPECT_EQ(listed, CHILD_LISTED_ALL);
  // The root opens, its child cannot: a listing that lost a subtree says so.
  EXPECT_EQ(list_with_spare_descriptors(tree.root(), 1, MAX_WALK_DEPTH), CHILD_REPORTED_SHORTAGE);
}

TEST(WalkProjectDir, StopsBelowDepthSixtyFour) {
  TempTree tree;
  std::string relative;
  Paths expected;
  std::string reported;
  for (int level = 1; level <= 70; ++level) {
    const std::string name = std::string("d").append(std::to_string(level));
    relative.append(name).append("/");
    tree.add({relative + "f"});
    reported.append(name).append("/");
    if (level <= static_cast<int>(MAX_WALK_DEPTH)) expected.push_back(reported + "f");
  }
  const Paths listed = listed_strings(tree.root());
  EXPECT_EQ(sorted(listed), sorted(expected));
  ASSERT_EQ(listed.size(), 64u);
}

TEST(WalkProjectDir, WalksTreesWhosePathsExceedPathMax) {
  TempTree tree;
  // Each component is 200 bytes (below NAME_MAX of 255); 30 of them pass PATH_MAX (4096).
  constexpr int LEVELS = 30;
  int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string expected;
  for (int level = 0; level < LEVELS; ++level) {
    const std::string name(200, static_cast<char>('a' + level % 26));
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(child, 0);
    fd = child;
    expected += name + "/";
  }
  const int file = openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  close(file);
  close(fd);
  expected += "deep.txt";
  ASSERT_GT(expected.size(), static_cast<std::size_t>(PATH_MAX));
  EXPECT_EQ(listed_strings(tree.root()), Paths{expected});
}

TEST(WalkProjectDir, RootIsUsedAsGivenAndSkipRulesApplyOnlyBelowIt) {
  TempTree tree;
  tree.add({"node_modules/a.txt", ".dot/b.txt", "plain/c.txt", "file.txt", "empty/"});
  tree.link("via_link", tree.path("plain"));
  struct Case {
    std::string root;
    Paths expected;
  };
  const Case cases[] = {
      {tree.path("node_modules"), {"a.txt"}},
      {tree.path(".dot"), {"b.txt"}},
      {tree.path("via_link"), {"c.txt"}},
      {tree.path("plain/"), {"c.txt"}},
      {tree.path("empty"), {}},
  };
  for (const Case& test : cases) {
    const ProjectListing listing = list_project_paths(test.root);
    EXPECT_TRUE(listing.complete()) << test.root;
    EXPECT_EQ(testing::path_strings(listing.paths), test.expected) << test.root;
  }
}

TEST(WalkProjectDir, RootsThatCannotBeListedSayWhy) {
  TempTree tree;
  tree.add({"file.txt", "plain/c.txt"});
  tree.link("loop", "loop");
  tree.link("dangling", "missing");
  struct Case {
    std::string root;
    std::uint32_t error;
  };
  const Case cases[] = {
      {tree.path("missing"), ENOENT},     {tree.path("file.txt"), ENOTDIR},
      {tree.path("file.txt/x"), ENOTDIR}, {tree.path("loop"), ELOOP},
      {tree.path("dangling"), ENOENT},    {"", ENOENT},
  };
  for (const Case& test : cases) {
    const ProjectListing listing = list_project_paths(test.root);
    EXPECT_EQ(listing.root_error, test.error) << test.root;
    EXPECT_FALSE(listing.root_has_nul);
  }
  // open() would see only ".../plain" if the text were passed on unchecked.
  const ProjectListing with_nul = list_project_paths(tree.path("plain") + std::string("\0/x", 3));
  EXPECT_TRUE(with_nul.root_has_nul);
  EXPECT_EQ(with_nul.paths.size(), 0u);
}

TEST(WalkProjectDir, RelativeRootsKeepTheDirectoryCurrentWhenTheyWereGiven) {
  TempTree tree;
  tree.add({"inner/mid.txt", "other/o.txt", "other/sub/s.txt"});
  tree.link("inner/far", "../other/sub");
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(tree.path("inner").c_str()), 0);
  const ListingRoot here(".");
  // "far/.." is the parent of far's target, as the system resolves it, not "." as text has it.
  const ListingRoot through_link("far/..");
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(testing::path_strings(list_project_paths(here).paths), (Paths{"far/s.txt", "mid.txt"}));
  EXPECT_EQ(testing::path_strings(list_project_paths(through_link).paths),
            (Paths{"o.txt", "sub/s.txt"}));
  ASSERT_EQ(chdir(before), 0);
}

struct NameCase {
  std::string_view label;
  std::string_view raw;
  std::string_view reported;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const NameCase& test, std::ostream* out) {
  *out << test.label;
}

class InvalidUtf8Name : public ::testing::TestWithParam<NameCase> {};

// Expected forms are those of JavaScript's TextDecoder on the same bytes.
const NameCase NAME_CASES[] = {
    {"stray_ff", "\xFF", "\uFFFD"},
    {"stray_continuation",
     "a\x80"
     "b",
     "a\uFFFD"
     "b"},
    {"two_stray_continuations", "\x80\x80", "\uFFFD\uFFFD"},
    {"overlong_c0", "\xC0\xAF", "\uFFFD\uFFFD"},
    {"overlong_c1", "\xC1\xBF", "\uFFFD\uFFFD"},
    {"overlong_e0", "\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},
    {"overlong_f0", "\xF0\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"surrogate_ed_a0", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
    {"above_10ffff", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"lead_f5", "\xF5\x80", "\uFFFD\uFFFD"},
    {"truncated_at_end", "x\xE2\x82", "x\uFFFD"},
    {"truncated_before_ascii", "\xE2\x82x", "\uFFFDx"},
    {"truncated_four_byte",
     "\xF0\x9F\x98"
     "a",
     "\uFFFD"
     "a"},
    {"bad_second_byte", "\xE2(\xA1", "\uFFFD(\uFFFD"},
    {"lead_then_lead", "\xDF\xC0", "\uFFFD\uFFFD"},
    {"valid_mixed", "\xC3\xA9\xF4\x8F\xBF\xBF", "\u00E9\U0010FFFF"},
};

TEST_P(InvalidUtf8Name, IsReportedWithReplacementCharacters) {
  TempTree tree;
  const std::string raw = std::string("n").append(GetParam().raw);
  tree.add({raw});
  EXPECT_EQ(listed_strings(tree.root()), Paths{std::string("n").append(GetParam().reported)});
}

INSTANTIATE_TEST_SUITE_P(Names, InvalidUtf8Name, ::testing::ValuesIn(NAME_CASES),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(WalkProjectDir, DirectoryWithInvalidNameIsEnteredByItsExactBytes) {
  TempTree tree;
  tree.add({"\xFF\xFE/inner.txt", "\xED\xA0\x80/x"});
  EXPECT_EQ(listed_strings(tree.root()), (Paths{"\uFFFD\uFFFD/inner.txt", "\uFFFD\uFFFD\uFFFD/x"}));
}

// Exit code of the child below when it still can read the locked directory.
constexpr int CHILD_CANNOT_DROP_ACCESS = 77;
// The unprivileged "nobody" uid and gid of Debian-based systems.
constexpr uid_t UNPRIVILEGED_ID = 65534;

// In a child process without privileges, lists `root` and writes the paths, one per line, to
// `out_fd`, then the error of listing `locked` itself; exits with CHILD_CANNOT_DROP_ACCESS when
// `locked` stays readable.
[[noreturn]] void list_unprivileged(const std::string& root, const std::string& locked,
                                    int out_fd) {
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_ID) != 0 ||
                         setuid(UNPRIVILEGED_ID) != 0)) {
    _exit(CHILD_CANNOT_DROP_ACCESS);
  }
  if (DIR* probe = opendir(locked.c_str())) {
    closedir(probe);
    _exit(CHILD_CANNOT_DROP_ACCESS);
  }
  std::string text;
  for (const std::string& path : listed_strings(root)) text += path + "\n";
  text += "locked root: " + std::to_string(list_project_paths(locked).root_error) + "\n";
  const bool written = write(out_fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  _exit(written ? 0 : 1);
}

TEST(WalkProjectDir, UnreadableDirectoryIsLeftOutAndAnUnreadableRootSaysSo) {
  TempTree tree;
  tree.add({"open/a.txt", "locked/b.txt", "z.txt"});
  // A link whose target cannot be looked up is left out like a dangling one.
  tree.link("open/via_locked", "../locked/b.txt");
  ASSERT_EQ(chmod(tree.path("locked").c_str(), 0), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    list_unprivileged(tree.root(), tree.path("locked"), pipe_fds[1]);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == CHILD_CANNOT_DROP_ACCESS) {
    GTEST_SKIP() << "cannot run without read access to the locked directory here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(text, "open/a.txt\nz.txt\nlocked root: " + std::to_string(EACCES) + "\n");
}

}  // namespace
}  // namespace quillbar::listing
