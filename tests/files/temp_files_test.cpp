/*
 * Checks the removal of files ending in _exiftool_temp, both for one picture and for a whole
 * folder. The tests set up real files and folders, call the delete function and then look at its
 * message and at what still exists. A missing copy is an ordinary answer with success false, while
 * a failing system call comes back as an error.
 */
#include "files/temp_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "picture_fixtures.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

using TempFilesTest = fixtures::TempFolderTest;

TEST_F(TempFilesTest, OneFileFormTouchesOnlyTheCopy) {
    fixtures::write_file(path("a.jpg"), "picture");
    // The function is given the picture's path and adds the suffix itself, so the picture must
    // survive the call.
    fixtures::write_file(path("a.jpg_exiftool_temp"), "copy");
    auto got = lexin::delete_temp_file_of(path("a.jpg"));
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->success);
    EXPECT_EQ(got->message, "文件删除成功");
    EXPECT_FALSE(fs::exists(path("a.jpg_exiftool_temp")));
    EXPECT_TRUE(fs::exists(path("a.jpg")));

    got = lexin::delete_temp_file_of(path("a.jpg"));
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->success);
    EXPECT_EQ(got->message, "文件不存在");

    // A folder under the copy's name exists but cannot be unlinked.
    fs::create_directory(path("b.jpg_exiftool_temp"));
    EXPECT_EQ(lexin::delete_temp_file_of(path("b.jpg")).error(), "Is a directory (os error 21)");
}

TEST_F(TempFilesTest, FolderFormCleanUpTable) {
    struct Case { const char* name; bool folder; bool removed; };
    // The suffix must end the name, in this exact case, and the entry must not be a folder. A name
    // that is nothing but the suffix counts, and one that is not valid UTF-8 is left alone. That
    // leaves three files to remove, the number in the message below.
    const Case cases[] = {
        {"x_exiftool_temp", false, true},          {"y.jpg_exiftool_temp", false, true},
        {"_exiftool_temp", false, true},           {"z_EXIFTOOL_TEMP", false, false},
        {"d_exiftool_temp", true, false},          {"y.jpg", false, false},
        {"_exiftool_temp.jpg", false, false},      {"\xff_exiftool_temp", false, false},
    };
    for (const auto& c : cases) {
        if (c.folder) fs::create_directory(path(c.name));
        else fixtures::write_file(path(c.name), "x");
    }
    auto got = lexin::delete_temp_files_in(dir_.string());
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->success);
    EXPECT_EQ(got->message, "成功删除 3 个临时文件");
    for (const auto& c : cases) EXPECT_EQ(fs::exists(path(c.name)), !c.removed) << c.name;

    // This folder survived the clean-up above and is empty, so it can be listed and gives a count
    // of zero, not an error.
    got = lexin::delete_temp_files_in(dir_.string() + "/d_exiftool_temp");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->message, "成功删除 0 个临时文件");
}

TEST_F(TempFilesTest, FolderFormOnAFileOrNothingFails) {
    fixtures::write_file(path("a.jpg"), "picture");
    EXPECT_EQ(lexin::delete_temp_files_in(path("a.jpg")).error(), "Not a directory (os error 20)");
    EXPECT_EQ(lexin::delete_temp_files_in(path("missing")).error(), "No such file or directory (os error 2)");
}

}  // namespace
