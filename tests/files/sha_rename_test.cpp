/*
 * Covers renaming a picture to the SHA-1 of its stored path, from the digest through the new path
 * to the rename on disk. sha1_hex is checked against known digests and then used to build the
 * expected names for sha_renamed_path, which in turn tells the rename tests where a file should
 * land. Those tests look at both the JSON entry and the folder, because a refused file has to stay
 * where it was.
 */
#include "files/sha_rename.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "picture_fixtures.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

TEST(Sha1Hex, KnownVectors) {
    EXPECT_EQ(lexin::sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(lexin::sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length,
    // so the padding spills into a second block.
    EXPECT_EQ(lexin::sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes fill exactly 15625 blocks of 64, so the padding gets a block of its own.
    EXPECT_EQ(lexin::sha1_hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // The path's UTF-8 bytes as stored: "/照片/猫.jpg".
    EXPECT_EQ(lexin::sha1_hex("/\xe7\x85\xa7\xe7\x89\x87/\xe7\x8c\xab.jpg"),
              lexin::sha1_hex(std::string("/照片/猫.jpg")));
}

TEST(ShaRenamedPath, KeepsFolderAndExtension) {
    struct Case { std::string stored; std::optional<std::string> renamed; };
    // The digest is taken over the whole stored path, not over the file's content or its bare
    // name, so equal names in different folders get different new names.
    const auto sha = [](const std::string& s) { return *lexin::sha1_hex(s); };
    const std::string root_sha = sha("/cat.jpg");
    // A leading dot or a trailing one makes no extension, and only the last of several is kept, in
    // its own case. The slash after "/photos/cat.jpg/" counts for the digest but is gone from the
    // result. A path without a final name, such as "/" or "/photos/..", has no new path.
    const Case cases[] = {
        {"/photos/cat.JPG", "/photos/" + sha("/photos/cat.JPG") + ".JPG"},
        {"/photos/noext", "/photos/" + sha("/photos/noext")},
        {"/photos/.hidden", "/photos/" + sha("/photos/.hidden")},
        {"/photos/name.", "/photos/" + sha("/photos/name.")},
        {"/photos/a.tar.png", "/photos/" + sha("/photos/a.tar.png") + ".png"},
        {"/photos/cat.jpg/", "/photos/" + sha("/photos/cat.jpg/") + ".jpg"},
        {"/cat.jpg", "/" + root_sha + ".jpg"},
        {"cat.jpg", sha("cat.jpg") + ".jpg"},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"/photos/..", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lexin::sha_renamed_path(c.stored), c.renamed) << c.stored;
}

using RenameToShaTest = fixtures::TempFolderTest;

TEST_F(RenameToShaTest, RenamesAndReportsEachFile) {
    const std::string stored = (dir_ / "cat.JPG").string();
    fixtures::write_file(stored, "cat");
    const std::string renamed = *lexin::sha_renamed_path(stored);
    EXPECT_EQ(lexin::rename_to_sha(stored), (lexin::json::Json{{"filePath", renamed}, {"status", "success"}}));
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_EQ(fixtures::read_file(renamed), "cat");
    // A second time the stored path is gone.
    EXPECT_EQ(lexin::rename_to_sha(stored),
              (lexin::json::Json{{"filePath", stored}, {"message", "No such file or directory (os error 2)"},
                                 {"status", "error"}}));
    // There is no new name for the root, so this fails with the program's own message and not one
    // from the system.
    EXPECT_EQ(lexin::rename_to_sha("/"),
              (lexin::json::Json{{"filePath", "/"}, {"message", "Invalid file path"}, {"status", "error"}}));
}

// Only regular files are pictures to rename; anything else stays where it is
// with its reason.
TEST_F(RenameToShaTest, RefusesWhatIsNotARegularFile) {
    // A plain open of a fifo for reading waits for a writer and would hang the test, so the
    // refusal must come without one.
    const std::string fifo = (dir_ / "fifo.jpg").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = (dir_ / "loop.jpg").string();
    // The link points at itself, so following it fails and the system's reason is reported. The
    // device link below can be followed, and is refused for what it leads to.
    fs::create_symlink(loop, loop);
    const std::string device = (dir_ / "device.jpg").string();
    fs::create_symlink("/dev/null", device);
    const std::string folder = (dir_ / "folder.jpg").string();
    fs::create_directory(folder);
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "Not a regular file"},
        {loop, "Too many levels of symbolic links (os error 40)"},
        {device, "Not a regular file"},
        {folder, "Not a regular file"},
    };
    for (const auto& [path, why] : cases) {
        EXPECT_EQ(lexin::rename_to_sha(path),
                  (lexin::json::Json{{"filePath", path}, {"message", why}, {"status", "error"}})) << path;
        // symlink_status looks at the name itself without following it, so the looping link still
        // counts as present. The pair of checks shows that nothing appeared at the new name and
        // nothing left the old one.
        EXPECT_FALSE(fs::exists(fs::symlink_status(*lexin::sha_renamed_path(path)))) << path;
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    // A link to a picture names a regular file: it is renamed like one.
    const std::string picture = (dir_ / "picture.jpg").string();
    fixtures::write_file(picture, "picture");
    const std::string link = (dir_ / "link.jpg").string();
    fs::create_symlink(picture, link);
    EXPECT_EQ(lexin::rename_to_sha(link)["status"], "success");
}

// A file already at the new name is never replaced; both files stay as they were.
TEST_F(RenameToShaTest, NameClashLeavesBothFiles) {
    const std::string stored = (dir_ / "dog.png").string();
    fixtures::write_file(stored, "dog");
    const std::string renamed = *lexin::sha_renamed_path(stored);
    // A plain POSIX rename would replace this file without any error, so the contents of both
    // files are read back as well as the message.
    fixtures::write_file(renamed, "already here");
    EXPECT_EQ(lexin::rename_to_sha(stored),
              (lexin::json::Json{{"filePath", stored}, {"message", "File exists (os error 17)"}, {"status", "error"}}));
    EXPECT_EQ(fixtures::read_file(stored), "dog");
    EXPECT_EQ(fixtures::read_file(renamed), "already here");
}

}  // namespace
