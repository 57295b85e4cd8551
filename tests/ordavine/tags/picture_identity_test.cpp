// What a rewrite keeps of the picture file itself, and writers in two processes at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jpeg/jpeg_bytes.hpp"
#include "ordavine/tags_io.hpp"
#include "png/png_bytes.hpp"
#include "test_folder.hpp"

namespace ordavine::test {
namespace {

namespace fs = std::filesystem;

using PictureIdentity = TestFolder;

Bytes jpeg() { return concat({kSoi, kApp0, xmp_app1("<dc:title>t</dc:title>"), kSof0, kScan}); }
Bytes png() { return concat({kSignature, kIhdr, kIdat, kIend}); }

// The title goes into the UserComment JSON unescaped, so it must hold no quote or backslash.
TagSet titled(const std::string& title) {
  TagSet tags;
  tags.iptc["Title"] = tags.xmp["Title"] = title;
  tags.exif["UserComment"] = "{\"title\":\"" + title + "\"}";
  return tags;
}

bool starts_with(const Bytes& bytes, const Bytes& prefix) {
  // The size test comes first, since std::equal would otherwise read past the end of a file
  // shorter than the prefix.
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Whole and of its own kind, holding a title this writer gave it.
bool whole(const std::string& path, const Bytes& signature, const std::string& title_prefix) {
  const Bytes bytes = TestFolder::content(path);
  auto tags = read_tags(path);
  return starts_with(bytes, signature) && tags && tags->xmp.contains("Title") &&
         tags->xmp.at("Title").rfind(title_prefix, 0) == 0;
}

TEST_F(PictureIdentity, KeepsThePermissionBits) {
  for (const auto& [name, bytes] : {std::pair{"private.jpg", jpeg()}, std::pair{"private.png", png()}}) {
    const std::string path = put(name, bytes);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(write_tags(path, titled("new")));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask takes in the setuid, setgid and sticky bits too, so a replacement file that gained
    // one of them fails as well as one readable by others.
    EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
  }
}

TEST_F(PictureIdentity, WritesTheFileALinkNamesAndKeepsTheLink) {
  fs::create_directories(folder_ / "originals");
  const std::string target = put("originals/photo.jpg", jpeg());
  const fs::path link = folder_ / "photo.jpg";
  // The link's text is relative, so it resolves against the link's own folder and not the working
  // directory of the process.
  fs::create_symlink("originals/photo.jpg", link);
  ASSERT_TRUE(write_tags(link.string(), titled("through the link")));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_tags(target).value().xmp.at("Title"), "through the link");
  // One entry means the picture was replaced under its own name and no side file was left beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "originals"), {}), 1);
}

// photo.jpg and photo.png once shared one side file photo.tmp_b; now each
// write has its own, so two processes writing them at once each end with
// their own picture, and a file that happens to be named photo.tmp_b stays.
TEST_F(PictureIdentity, TwoProcessesWritingNamesakesAtOnce) {
  constexpr int rounds = 50;
  const std::string jpeg_path = put("photo.jpg", jpeg());
  const std::string png_path = put("photo.png", png());
  const std::string unrelated = put("photo.tmp_b", text_bytes("someone else's"));

  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  // Forks a writer that waits for its start byte, then writes and reads back its own picture in
  // every round. Its exit status tells the parent what failed: 1 the write, 2 the check after it,
  // 3 the start signal. It leaves through _exit so that the child does not run the exit handlers
  // or flush the stdio buffers copied from the parent.
  auto spawn = [&](const std::string& path, const Bytes& signature, const std::string& kind) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    char go;
    ::close(start[1]);
    // The child has closed its copy of the write end, so this read returns 0 instead of waiting
    // forever if the parent goes away without writing.
    if (::read(start[0], &go, 1) != 1) ::_exit(3);
    for (int round = 0; round < rounds; ++round) {
      const std::string title = kind + " " + std::to_string(round);
      if (!write_tags(path, titled(title))) ::_exit(1);
      // No other process writes this path, so the title read back must be the one from this very
      // round.
      if (!whole(path, signature, title)) ::_exit(2);
    }
    ::_exit(0);
  };
  const pid_t jpeg_writer = spawn(jpeg_path, kSoi, "jpeg");
  const pid_t png_writer = spawn(png_path, kSignature, "png");
  ASSERT_GT(jpeg_writer, 0);
  ASSERT_GT(png_writer, 0);
  ::close(start[0]);
  // One byte for each child: a read takes a single byte, so neither can use up the other's signal.
  ASSERT_EQ(::write(start[1], "gg", 2), 2);  // both start together
  ::close(start[1]);

  for (pid_t writer : {jpeg_writer, png_writer}) {
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << writer << " status " << status;
  }
  // Rounds count from 0, so the last of the 50 titles ends in 49.
  EXPECT_TRUE(whole(jpeg_path, kSoi, "jpeg 49"));
  EXPECT_TRUE(whole(png_path, kSignature, "png 49"));
  EXPECT_EQ(content(unrelated), text_bytes("someone else's"));
  // The three entries are the two pictures and photo.tmp_b, so the hundred writes left no side
  // file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 3);
}

}  // namespace
}  // namespace ordavine::test
