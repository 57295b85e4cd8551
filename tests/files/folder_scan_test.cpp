/*
 * Lists real temporary folders and checks which entries count as pictures, in what order they come
 * and what a folder that cannot be listed answers. The tests create files, folders and links by
 * name, call list_folder_entries and compare full paths. Results are sorted first where order is
 * not the point, since the listing order depends on the file system.
 */
#include "files/folder_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

class FolderScanTest : public fixtures::TempFolderTest {
protected:
    void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }

    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(FolderScanTest, ListsSupportedPicturesOnly) {
    for (const char* listed : {"IMG_1.JPG", "a.JpEg", "b.PNG", "archive.tar.png", "._a.jpg", "..c.jpg"})
        touch(listed);
    // The extension must match whole, so a trailing space or an extra letter rules a name out. A
    // bare ".jpg" is a hidden name without an extension, whereas "._a.jpg" above has one. The last
    // two names are not valid UTF-8.
    for (const char* skipped : {"c.jpeg.txt", "d.gif", "e", "f.", ".jpg", "g.jpg ", "h.jpgx",
                                "\xff\xfe.jpg", "ext.\xffjpg"})
        touch(skipped);
    // Links are judged by their target: link.jpg leads to a file and is listed, while the dangling
    // link and the link to a folder are left out like the folder itself.
    fs::create_directory(dir_ / "x.jpg");
    fs::create_symlink(dir_ / "a.JpEg", dir_ / "link.jpg");
    fs::create_symlink(dir_ / "missing.jpg", dir_ / "dangling.jpg");
    fs::create_symlink(dir_ / "x.jpg", dir_ / "folderlink.png");

    auto got = lexin::list_folder_entries(dir_.string());
    ASSERT_TRUE(got.has_value()) << got.error();
    std::vector<std::string> expected;
    for (const char* name : {"IMG_1.JPG", "a.JpEg", "b.PNG", "archive.tar.png", "._a.jpg", "..c.jpg", "link.jpg"})
        expected.push_back(path(name));
    EXPECT_EQ(sorted(*got), sorted(expected));
}

TEST_F(FolderScanTest, FollowsTheSystemsListingOrder) {
    // Thirty names make it unlikely that the system's order happens to be a sorted one. The folder
    // must not change between the two listings compared here.
    for (int i = 0; i < 30; ++i) touch("p" + std::to_string(i) + ".png");
    auto got = lexin::list_folder_entries(dir_.string());
    ASSERT_TRUE(got.has_value());
    std::vector<std::string> listing_order;
    for (const auto& entry : fs::directory_iterator(dir_)) listing_order.push_back(entry.path().string());
    EXPECT_EQ(*got, listing_order);
}

TEST_F(FolderScanTest, FolderPathEndingInSlashGetsOneSeparator) {
    touch("a.jpg");
    auto got = lexin::list_folder_entries(dir_.string() + "/");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, std::vector<std::string>{path("a.jpg")});
}

TEST_F(FolderScanTest, FolderWithoutPicturesGivesAnEmptyList) {
    fs::create_directory(dir_ / "sub.png");
    touch("notes.txt");
    auto got = lexin::list_folder_entries(dir_.string());
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->empty());
}

TEST_F(FolderScanTest, UnlistableFoldersGiveTheSystemsErrorText) {
    touch("a.jpg");
    // An empty path is an error and does not mean the current folder.
    const std::pair<std::string, std::string> cases[] = {
        {path("missing"), "No such file or directory (os error 2)"},
        {"", "No such file or directory (os error 2)"},
        {path("a.jpg"), "Not a directory (os error 20)"},
    };
    for (const auto& [folder, text] : cases) {
        auto got = lexin::list_folder_entries(folder);
        ASSERT_FALSE(got.has_value()) << folder;
        EXPECT_EQ(got.error(), text) << folder;
    }
}

}  // namespace
