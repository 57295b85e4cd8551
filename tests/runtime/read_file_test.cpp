/*
 * Checks that read_file returns a file's full content or an error, never a shortened result. Each
 * test writes its files in a temporary folder, and the error cases compare both the message and
 * whether opening itself failed.
 */
#include "runtime/read_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_folder.hpp"

namespace {

using lexin::FinalLink;
using lexin::read_file;

class ReadFileTest : public fixtures::TempFolderTest {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
};

TEST_F(ReadFileTest, ReadsAWholeRegularFileUpToTheLimit) {
    const std::string bytes(100000, 'x');
    // The limit is inclusive: 100000 bytes pass with a limit of 100000, and an empty file passes
    // with 0.
    EXPECT_EQ(read_file(write("big", bytes), bytes.size()), bytes);
    EXPECT_EQ(read_file(write("empty", ""), 0), "");
}

TEST_F(ReadFileTest, RefusesWhatItCannotReadWhole) {
    write("big", std::string(11, 'x'));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(path("folder"));
    std::filesystem::create_symlink(path("big"), path("link"));
    const struct {
        std::string name;
        std::size_t limit;
        FinalLink final_link;
        // True when the open call failed. A folder opens for reading and is refused only
        // afterwards, so it is false there, while a refused link already fails at the open.
        bool at_open;
        std::string text;
    } cases[] = {
        {"missing", 100, FinalLink::follow, true, "No such file or directory (os error 2)"},
        {"big", 10, FinalLink::follow, false, "larger than 10 bytes"},
        // A FIFO with no writer is refused at once, not waited on.
        {"fifo", 100, FinalLink::follow, false, "not a regular file"},
        {"folder", 100, FinalLink::follow, false, "Is a directory (os error 21)"},
        {"link", 100, FinalLink::refuse, true, "Too many levels of symbolic links (os error 40)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_file(path(c.name), c.limit, c.final_link);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().at_open, c.at_open);
        EXPECT_EQ(read.error().text, c.text);
    }
    // Without a third argument the link is followed, and the same 11 bytes that broke the limit of
    // 10 are returned.
    EXPECT_EQ(read_file(path("link"), 100), std::string(11, 'x'));
}

}  // namespace
