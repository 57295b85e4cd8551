#include "files/file_checks.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "status_query.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

// Only the owner-write bit decides, so these hold when the tests run as root too.
using CheckFileWritable = fixtures::TempFolderTest;

TEST_F(CheckFileWritable, OwnerWriteBitAlone) {
    const fs::path& dir = dir_;
    fs::create_directories(dir / "folder");
    struct Case { const char* name; unsigned mode; bool writable; };
    const Case cases[] = {{"read_only.jpg", 0444, false}, {"write_only.jpg", 0200, true},
                          {"group_write.jpg", 0464, false}, {"normal.jpg", 0644, true}};
    for (const auto& c : cases) {
        const std::string path = (dir / c.name).string();
        std::ofstream(path) << "x";
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const auto got = lexin::check_file_writable(path);
        EXPECT_EQ(got.has_value(), c.writable) << c.name;
        if (!c.writable) {
            EXPECT_EQ(got.error(), "文件没有写入权限: " + path);
        }
    }
    EXPECT_TRUE(lexin::check_file_writable((dir / "folder").string()).has_value());
    const std::string missing = (dir / "missing.jpg").string();
    EXPECT_EQ(lexin::check_file_writable(missing).error(), "文件不存在: " + missing);
    EXPECT_EQ(lexin::check_file_writable("").error(), "文件不存在: ");
}

// The status is queried twice; a file that goes between the two is named by
// the system's reason. The query stands in for the system's and removes the
// file right after the first answer.
TEST_F(CheckFileWritable, FileGoneBetweenTheTwoStatusQueries) {
    fixtures::status_queries = 0;
    const std::string path = (dir_ / "going.jpg").string();
    std::ofstream(path) << "x";
    const auto got = lexin::check_file_writable(path, fixtures::removing_after_first_query);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "无法读取文件元数据: No such file or directory (os error 2)");
    EXPECT_EQ(fixtures::status_queries, 2);
}

}  // namespace
