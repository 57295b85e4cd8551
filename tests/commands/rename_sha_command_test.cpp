/*
 * Runs the rename command on the process-wide library and on real files in a temporary folder,
 * then compares its JSON answer with what is left on disk. The library outlives a single test, so
 * the fixture drops the table before and after. A test writes its files, stores their paths as
 * rows, calls the command with no arguments and expects the entries in the order of insertion.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/file_commands.hpp"
#include "files/sha_rename.hpp"
#include "library/sqlite_service.hpp"
#include "library/sqlite_service_rows.hpp"
#include "picture_fixtures.hpp"
#include "scripted_app_handle.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
using lexin::json::Json;

namespace {

class RenameShaCommand : public fixtures::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The empty-library test depends on this drop: a row left by an earlier test would show up
        // in its answer.
        ASSERT_TRUE(lexin::with_database([](const lexin::DbHandle& db) { return lexin::drop_table(db); }));
    }
    void TearDown() override {
        ASSERT_TRUE(lexin::with_database([](const lexin::DbHandle& db) { return lexin::drop_table(db); }));
        TempFolderTest::TearDown();
    }

    // Stores a row without looking at the disk, which is how gone.jpg gets into the table with no
    // file behind it. The name column is the last component of the path.
    static void insert(const std::string& file_path) {
        const lexin::NewFileRecord record{.file = fs::path(file_path).filename().string(), .filepath = file_path};
        ASSERT_TRUE(lexin::with_database([&](const lexin::DbHandle& db) { return lexin::insert_file(db, record); }));
    }

    static lexin::Reply rename_sha() {
        lexin::CommandArgs args("rename_sha", Json::object());
        lexin::testing::ScriptedAppHandle app;
        lexin::CommandContext call{args, app};
        return lexin::rename_sha_command(call);
    }
};

TEST_F(RenameShaCommand, EmptyLibraryAnswersAnEmptyArray) {
    const auto got = rename_sha();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, Json::array());
}

TEST_F(RenameShaCommand, OneEntryPerStoredPathAndTheTableKeepsTheOldPaths) {
    const std::string cat = path("cat.JPG"), dog = path("dog.png"), gone = path("gone.jpg");
    fixtures::write_file(cat, "cat");
    fixtures::write_file(dog, "dog");
    // Something already holds the dog's new name: it must survive.
    fixtures::write_file(*lexin::sha_renamed_path(dog), "not the dog");
    for (const auto& p : {cat, dog, gone}) insert(p);

    const std::string missing = "No such file or directory (os error 2)";
    // A success entry names the new path, an error entry the stored one with the system's reason.
    // The dog fails because its target is taken, and that failure does not stop the entry after
    // it.
    const Json first = Json::array({
        Json{{"filePath", *lexin::sha_renamed_path(cat)}, {"status", "success"}},
        Json{{"filePath", dog}, {"message", "File exists (os error 17)"}, {"status", "error"}},
        Json{{"filePath", gone}, {"message", missing}, {"status", "error"}},
    });
    auto got = rename_sha();
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, first);
    EXPECT_EQ(fixtures::read_file(*lexin::sha_renamed_path(cat)), "cat");
    EXPECT_EQ(fixtures::read_file(dog), "dog");
    EXPECT_EQ(fixtures::read_file(*lexin::sha_renamed_path(dog)), "not the dog");

    // The table still holds the old paths, so a second run finds the cat gone.
    got = rename_sha();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ((*got)[0], (Json{{"filePath", cat}, {"message", missing}, {"status", "error"}}));
}

}  // namespace
