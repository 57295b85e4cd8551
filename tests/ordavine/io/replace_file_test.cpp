#include "ordavine/replace_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "test_folder.hpp"

namespace ordavine::test {
namespace {

namespace fs = std::filesystem;

class ReplaceFile : public TestFolder {
 protected:
  fs::path put(const std::string& name, const std::string& text) { return TestFolder::put(name, text_bytes(text)); }
  static std::string content(const fs::path& path) {
    const Bytes bytes = TestFolder::content(path);
    return {bytes.begin(), bytes.end()};
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }
  // Every name in the folder tree, so that a leftover side file shows.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::recursive_directory_iterator(folder_), {}));
  }
  // A killed writer's side file, untouched for ten minutes.
  fs::path aged(const std::string& name) {
    const fs::path path = put(name, "leftover");
    const timeval ten_minutes_ago[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    EXPECT_EQ(::utimes(path.c_str(), ten_minutes_ago), 0);
    return path;
  }

};

mode_t process_mask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST_F(ReplaceFile, ReplacesTheTargetWholeAndLeavesNoSideFile) {
  const fs::path target = put("export.csv", "old content that is longer than the new one");
  ASSERT_TRUE(replace_file(target.native(), std::string_view("new")));
  EXPECT_EQ(content(target), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFile, KeepsTheOldFilesPermissionBits) {
  for (mode_t mode : {0600, 0640, 0444, 0755, 0604}) {
    const fs::path target = put("kept.csv", "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(replace_file(target.native(), std::string_view("new"))) << std::oct << mode;
    EXPECT_EQ(mode_of(target), mode) << std::oct << mode;
    EXPECT_EQ(content(target), "new");
    fs::remove(target);
  }
}

TEST_F(ReplaceFile, KeepsTheOwnerAndGroupWhereItMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs privilege";
  const fs::path target = put("owned.csv", "old");
  ASSERT_EQ(::chown(target.c_str(), 4242, 4343), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(replace_file(target.native(), std::string_view("new")));
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4242u);
  EXPECT_EQ(status.st_gid, 4343u);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(content(target), "new");
}

// Every extended attribute of a path, by name.
std::map<std::string, std::string> attributes_of(const fs::path& path) {
  std::map<std::string, std::string> out;
  std::string names(::listxattr(path.c_str(), nullptr, 0), '\0');
  names.resize(static_cast<std::size_t>(::listxattr(path.c_str(), names.data(), names.size())));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const std::string name = names.c_str() + at;
    std::string value(static_cast<std::size_t>(::getxattr(path.c_str(), name.c_str(), nullptr, 0)), '\0');
    EXPECT_EQ(::getxattr(path.c_str(), name.c_str(), value.data(), value.size()), static_cast<ssize_t>(value.size()));
    out[name] = value;
  }
  return out;
}

// A file manager's tags, rating and note, and an access list granting one
// more user, are the user's own as much as the content is.
TEST_F(ReplaceFile, KeepsTheOldFilesExtendedAttributes) {
  const fs::path target = put("photo.jpg", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // Version 2; owner rw, user 4242 r, group r, mask r, others nothing.
  const std::uint16_t acl_words[] = {2, 0, 0x01, 6, 0, 0, 0x02, 4, 4242, 0, 0x04, 4, 0, 0, 0x10, 4, 0, 0, 0x20, 0, 0, 0};
  const std::string acl(reinterpret_cast<const char*>(acl_words), sizeof acl_words);
  const std::pair<std::string, std::string> given[] = {
      {"user.xdg.tags", "harbour,boats"},
      {"user.baloo.rating", "8"},
      {"user.xdg.comment", std::string("note with a \0 byte", 18)},
      {"system.posix_acl_access", acl},
  };
  for (const auto& [name, value] : given) {
    if (::setxattr(target.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
      GTEST_SKIP() << name << " cannot be set here: " << std::strerror(errno);
    }
  }
  const auto before = attributes_of(target);
  ASSERT_GE(before.size(), std::size(given));

  ASSERT_TRUE(replace_file(target.native(), std::string_view("new")));
  EXPECT_EQ(content(target), "new");
  EXPECT_EQ(attributes_of(target), before);
  EXPECT_EQ(mode_of(target), 0640u);

  // The folder's default access list, made after the old file, would give
  // the new one more readers than the old had.
  const fs::path plain = put("plain.jpg", "old");
  if (::setxattr(folder_.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no default access lists here";
  }
  ASSERT_TRUE(replace_file(plain.native(), std::string_view("new")));
  EXPECT_EQ(attributes_of(plain), (std::map<std::string, std::string>{}));
}

TEST_F(ReplaceFile, ANewFileGetsTheCreationModeAndAGivenModeIsExact) {
  const fs::path fresh = folder_ / "fresh.csv";
  ASSERT_TRUE(replace_file(fresh.native(), std::string_view("x")));
  EXPECT_EQ(mode_of(fresh), 0666 & ~process_mask());

  const fs::path open_file = put("store.json", "{}");
  ASSERT_EQ(::chmod(open_file.c_str(), 0644), 0);
  ASSERT_TRUE(replace_file(open_file.native(), std::string_view("{}"), 0600));
  EXPECT_EQ(mode_of(open_file), 0600u);
}

// The link stays; the file it names gets the new content (through a side
// file beside it) and keeps its mode.
TEST_F(ReplaceFile, WritesTheFileALinkNamesAndKeepsTheLink) {
  const fs::path target = put("elsewhere/target.csv", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  fs::create_directories(folder_ / "chosen");
  const fs::path link = folder_ / "chosen" / "link.csv";
  fs::create_symlink("../elsewhere/target.csv", link);
  const fs::path second_link = folder_ / "second.csv";
  fs::create_symlink(link, second_link);

  ASSERT_TRUE(replace_file(second_link.native(), std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(second_link));
  EXPECT_EQ(fs::read_symlink(link), "../elsewhere/target.csv");
  EXPECT_EQ(content(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(entries(), 5u);  // two folders, the target, two links
}

TEST_F(ReplaceFile, ALinkToAMissingFileMakesThatFile) {
  const fs::path link = folder_ / "link.csv";
  fs::create_symlink("made.csv", link);
  ASSERT_TRUE(replace_file(link.native(), std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(content(folder_ / "made.csv"), "new");
}

TEST_F(ReplaceFile, AHardLinkKeepsTheOldContent) {
  const fs::path target = put("photo.csv", "old");
  fs::create_hard_link(target, folder_ / "other-name.csv");
  ASSERT_TRUE(replace_file(target.native(), std::string_view("new")));
  EXPECT_EQ(content(target), "new");
  EXPECT_EQ(content(folder_ / "other-name.csv"), "old");
}

// The failure is the system's text alone: the side file is an inner detail.
TEST_F(ReplaceFile, FailuresGiveTheSystemTextAndTouchNothing) {
  const fs::path folder_target = folder_ / "sub";
  fs::create_directories(folder_target / "inner");
  const fs::path fifo = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path device_link = folder_ / "zero";
  fs::create_symlink("/dev/null", device_link);
  struct Case {
    fs::path target;
    std::string text;
  } cases[] = {
      {folder_target, "Is a directory (os error 21)"},
      {folder_ / "missing-folder" / "a.csv", "No such file or directory (os error 2)"},
      {fifo, "not a regular file"},
      {device_link, "not a regular file"},
  };
  for (const auto& [target, text] : cases) {
    auto replaced = replace_file(target.native(), std::string_view("data"));
    ASSERT_FALSE(replaced) << target;
    EXPECT_EQ(replaced.error().text(), text);
  }
  EXPECT_TRUE(fs::is_directory(folder_target / "inner"));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(device_link));
  EXPECT_EQ(entries(), 4u);
}

// A file a program keeps in a folder of its own is the name itself: a link
// or anything else found there is replaced, and what a link names stays as it was.
TEST_F(ReplaceFile, ReplaceNameReplacesWhateverStandsThereAndNothingALinkNames) {
  const fs::path victim = put("elsewhere/victim", "keep me");
  ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
  const fs::path target = folder_ / "token";
  const std::function<void()> makers[] = {
      [&] { fs::create_symlink(victim, target); },
      [&] { fs::create_symlink(folder_ / "missing", target); },
      [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0); },
      [&] { put("token", "old"); },
      [] {},
  };
  for (const auto& make : makers) {
    make();
    ASSERT_TRUE(replace_name(target.native(), "new", 0600));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(content(target), "new");
    EXPECT_EQ(mode_of(target), 0600u);
    fs::remove(target);
  }
  EXPECT_EQ(content(victim), "keep me");
  EXPECT_EQ(mode_of(victim), 0644u);
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
  EXPECT_EQ(entries(), 2u);  // the folder elsewhere and its file

  fs::create_directories(target / "inner");
  auto refused = replace_name(target.native(), "new", 0600);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(target / "inner"));
}

TEST_F(ReplaceFile, AFailedFillRemovesItsSideFileAndKeepsTheTarget) {
  const fs::path target = put("book.xlsx", "old");
  const fs::path unrelated = put(".book.xlsx.part", "not ours");
  auto failed = replace_file(target.native(), [](int descriptor) -> std::expected<void, IoError> {
    EXPECT_EQ(::write(descriptor, "half", 4), 4);
    return std::unexpected(IoError{0, "writer refused"});
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "writer refused");
  EXPECT_EQ(content(target), "old");
  EXPECT_EQ(content(unrelated), "not ours");
  EXPECT_EQ(entries(), 2u);
}

// A new content made from a file that another program replaced, rewrote or
// cut short meanwhile would silently undo that program's work.
TEST_F(ReplaceFile, AWriteMadeFromAnOlderVersionLeavesTheNewerOne) {
  const std::string changed = "the file changed while it was being rewritten";
  const auto version_of = [](const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return FileVersion::of(status);
  };
  const auto by_rename = [&](const fs::path& target) {
    fs::rename(put("other.jpg", "other program's"), target);
  };
  const auto in_place = [&](const fs::path& target) {
    std::ofstream(target, std::ios::in | std::ios::out | std::ios::binary).write("OLD", 3);
  };
  const auto cut_short = [&](const fs::path& target) { fs::resize_file(target, 1); };
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
  } cases[] = {{"replaced", by_rename}, {"rewritten in place", in_place}, {"cut short", cut_short}};
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    const fs::path target = put("photo.jpg", "old");
    // Long ago, so that a change now shows in the modification time.
    const timeval long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(target.c_str(), long_ago), 0);
    const FileVersion read = version_of(target);

    auto during = replace_file_if_unchanged(target.native(), read, [&](int descriptor) -> std::expected<void, IoError> {
      change(target);
      EXPECT_EQ(::write(descriptor, "new", 3), 3);
      return {};
    });
    ASSERT_FALSE(during);
    EXPECT_EQ(during.error().text(), changed);
    const std::string left = content(target);
    EXPECT_NE(left, "new");
    EXPECT_EQ(entries(), 1u);

    // Changed before the write began: nothing is made at all.
    auto filled = false;
    auto before = replace_file_if_unchanged(target.native(), read, [&](int) -> std::expected<void, IoError> {
      filled = true;
      return {};
    });
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().text(), changed);
    EXPECT_FALSE(filled);
    EXPECT_EQ(content(target), left);
    EXPECT_EQ(entries(), 1u);

    ASSERT_TRUE(replace_file_if_unchanged(target.native(), version_of(target), [](int descriptor) -> std::expected<void, IoError> {
      EXPECT_EQ(::write(descriptor, "new", 3), 3);
      return {};
    }));
    EXPECT_EQ(content(target), "new");
    fs::remove(target);
  }
}

// Each write gets a fresh, empty file of its own beside the target.
TEST_F(ReplaceFile, TheSideFileIsNewEmptyAndBesideTheTarget) {
  const fs::path target = put("photo.jpg", "old");
  ASSERT_TRUE(replace_file(target.native(), [&](int descriptor) -> std::expected<void, IoError> {
    struct stat status {};
    EXPECT_EQ(::fstat(descriptor, &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_size, 0);
    EXPECT_LE(status.st_nlink, 1u);  // none while it has no name yet
    const fs::path side = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor));
    EXPECT_EQ(side.parent_path(), folder_);
    EXPECT_NE(side.filename(), "photo.tmp_b");
    EXPECT_EQ(::write(descriptor, "new", 3), 3);
    return {};
  }));
  EXPECT_EQ(content(target), "new");
}

// A crash leaves nothing: the side file has no name while it is written.
TEST_F(ReplaceFile, TheSideFileHasNoNameWhileItIsWritten) {
  const fs::path target = put("photo.jpg", "old");
  ASSERT_TRUE(replace_file(target.native(), [&](int descriptor) -> std::expected<void, IoError> {
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(::write(descriptor, "new", 3), 3);
    return {};
  }));
  EXPECT_EQ(content(target), "new");
  EXPECT_EQ(entries(), 1u);
}

// Killed writers' side files go with the next write of the same file, once
// they are old and nobody holds them; anything else stays.
TEST_F(ReplaceFile, AWriteRemovesStaleSideFilesOfItsTargetOnly) {
  const fs::path target = put("photo.jpg", "old");
  const fs::path stale = aged(".photo.jpg.0123456789abcdef.part");
  const fs::path held = aged(".photo.jpg.fedcba9876543210.part");
  const fs::path fresh = put(".photo.jpg.00000000000000ff.part", "being written");
  const fs::path others[] = {aged(".other.jpg.0123456789abcdef.part"), aged(".photo.jpg.0123456789ABCDEF.part"),
                             aged(".photo.jpg.0123.part"), aged("photo.jpg.0123456789abcdef.part")};
  const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  ASSERT_TRUE(replace_file(target.native(), std::string_view("new")));
  ::close(holder);
  EXPECT_EQ(content(target), "new");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(fresh));
  for (const fs::path& other : others) EXPECT_TRUE(fs::exists(other)) << other;
}

// Listing a folder costs as much as it holds files, so only the first write
// in a folder sweeps it: later ones, of the same file or another, leave even
// a stale side file for the next run.
TEST_F(ReplaceFile, OnlyTheFirstWriteInAFolderListsIt) {
  const fs::path target = put("photo.jpg", "old");
  ASSERT_TRUE(replace_file(target.native(), std::string_view("first")));
  const fs::path stale = aged(".photo.jpg.0123456789abcdef.part");
  ASSERT_TRUE(replace_file(target.native(), std::string_view("second")));
  ASSERT_TRUE(replace_file(put("other.jpg", "old").native(), std::string_view("third")));
  EXPECT_EQ(content(target), "second");
  EXPECT_TRUE(fs::exists(stale));

  const fs::path elsewhere = put("sub/photo.jpg", "old");  // another folder is swept on its first write
  const fs::path stale_there = aged("sub/.photo.jpg.0123456789abcdef.part");
  ASSERT_TRUE(replace_file(elsewhere.native(), std::string_view("new")));
  EXPECT_FALSE(fs::exists(stale_there));
}

}  // namespace
}  // namespace ordavine::test
