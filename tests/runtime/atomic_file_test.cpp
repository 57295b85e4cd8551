/*
 * Checks that a target file is replaced as a whole by way of a side file, and that a failure at
 * any tested step leaves the old content in place. Each test that writes works in a folder from
 * fresh_dir and counts its entries afterwards: exactly one means no side file was left behind.
 */
#include "runtime/atomic_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id keeps parallel test processes apart. Tests within one process share the path, so
// leftovers are cleared first.
fs::path fresh_dir() {
    fs::path dir = fs::temp_directory_path() / ("atomic_file_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

TEST(AtomicFile, ReplacesTheTargetWholeAndLeavesNoSideFile) {
    fs::path dir = fresh_dir();
    fs::path target = dir / "export.csv";
    // The old text is longer so that overwriting in place without truncating would leave a visible
    // tail.
    std::ofstream(target) << "old content that is longer than the new one";
    ASSERT_TRUE(lexin::write_file_atomically(target, "new", 0600).has_value());
    EXPECT_EQ(read_all(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(AtomicFile, AFailedReplaceKeepsTheOldFileAndCleansUp) {
    fs::path dir = fresh_dir();
    fs::path target = dir / "sub";
    fs::create_directories(target / "inner");  // a non-empty folder cannot be renamed over
    auto result = lexin::write_file_atomically(target, "data");
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find("replace file"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(target / "inner"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(AtomicFile, AMissingFolderIsAnError) {
    auto result = lexin::write_file_atomically("/nonexistent-folder-xyz/a.csv", "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find("os error 2"), std::string::npos);
}

TEST(AtomicFile, AWriterFillsTheSideFileByNameAndItsErrorRemovesIt) {
    fs::path dir = fresh_dir();
    fs::path target = dir / "book.xlsx";
    std::ofstream(target) << "old";
    auto failed = lexin::fill_file_atomically(target, [](const fs::path& side) -> std::expected<void, std::string> {
        // The stream closes before the writer returns, so the side file is complete when it is
        // renamed.
        std::ofstream(side) << "half";
        return std::unexpected(std::string("writer refused"));
    });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "writer refused");
    EXPECT_EQ(read_all(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    auto written = lexin::fill_file_atomically(target, [&](const fs::path& side) -> std::expected<void, std::string> {
        // The side file has to share the target's folder, as a rename works only within one file
        // system.
        EXPECT_EQ(side.parent_path(), dir);
        std::ofstream(side) << "new";
        return {};
    });
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(read_all(target), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}
