// Every path that rewrites or renames a picture holds the picture's lock
// across the file and the row, so racing rewrites of one picture always end
// with the file and its row holding the same stored record.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>

#include "commands/file_commands.hpp"
#include "files/sha_rename.hpp"
#include "generation/generation_record.hpp"
#include "generation/save_result.hpp"
#include "library/sqlite_service.hpp"
#include "library/sqlite_service_rows.hpp"
#include "metadata/ordavine_bridge.hpp"
#include "metadata/remove_metadata.hpp"
#include "picture_fixtures.hpp"
#include "scripted_app_handle.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
using lexin::DbHandle;
using lexin::with_database;
using lexin::json::Json;

namespace {

// A single round may happen to run one side after the other. Repeating gives different
// interleavings a chance; a lower number makes a broken lock easier to miss.
constexpr int rounds = 40;

// Differs from the later result in every field, so the stored text shows which write it came from.
const Json earlier = {{"title_en", "Earlier"}, {"description_en", "Before the race."}, {"keywords_en", {"one"}}};
const Json later = {{"title_en", "Later"}, {"description_en", "During the race."}, {"keywords_en", {"two"}}};

class PictureRewrites : public fixtures::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Rows live outside the temporary folder, so the table is reset both before and after each
        // test.
        ASSERT_TRUE(with_database(lexin::drop_table));
    }
    void TearDown() override {
        ASSERT_TRUE(with_database(lexin::drop_table));
        TempFolderTest::TearDown();
    }

    // A picture with a row, both holding the earlier result.
    std::string saved_picture(const std::string& name) {
        const std::string file = path(name);
        fixtures::write_jpeg(file, 8, 6, JCS_RGB, {10, 200, 10});
        const lexin::NewFileRecord row{.file = name, .filepath = file};
        // The row comes before the save, so that the save has one to update along with the file.
        // EXPECT is used since this function returns a value.
        EXPECT_TRUE(with_database([&](const DbHandle& db) { return lexin::insert_file(db, row); }));
        EXPECT_TRUE(lexin::save_single_image(0, file, earlier));
        return file;
    }

    static std::optional<std::string> row_record(const std::string& file) {
        auto found = with_database([&](const DbHandle& db) { return lexin::get_file_by_path(db, file); });
        // Two levels are checked: the query succeeded, and it found a row. A missing row fails the
        // test here, while a row with a null comment just returns nothing.
        EXPECT_TRUE(found && *found);
        return found && *found ? (*found)->usercomment : std::nullopt;
    }

    static std::optional<std::string> file_record(const std::string& file) {
        auto tags = lexin::read_metadata_from_file(file);
        // Unreadable metadata and a missing tag both give nothing, which equals neither of the
        // texts the tests compare with, so they fail there.
        if (!tags || !tags->contains("UserComment")) return std::nullopt;
        return (*tags)["UserComment"].get<std::string>();
    }

    // Runs both at the same moment and waits for both.
    static void race(const std::function<void()>& first, const std::function<void()>& second) {
        // Neither side passes the latch until both threads have reached it; otherwise the first
        // action could be over before the second thread had started.
        std::latch start(2);
        std::thread other([&] {
            start.arrive_and_wait();
            second();
        });
        start.arrive_and_wait();
        first();
        // The thread uses the latch and the second action by reference, so it must end before this
        // returns. The join also makes its results visible to the caller.
        other.join();
    }
};

TEST_F(PictureRewrites, ARemovalAndASaveOfOnePictureLeaveFileAndRowAgreeing) {
    const std::string reset = lexin::json::to_text(lexin::reset_record());
    // The text a save of this result stores, worked out without touching a picture.
    const std::string saved = lexin::plan_save(0, later).record_text;
    for (int round = 0; round < rounds; ++round) {
        const std::string file = saved_picture("p" + std::to_string(round) + ".jpg");
        // Either side may finish last, so both outcomes are accepted. What must not happen is a
        // mix, such as the file holding the saved record and the row the reset one.
        race([&] { EXPECT_TRUE(lexin::save_single_image(0, file, later)); },
             [&] { EXPECT_EQ(lexin::remove_metadata(file), Json("success")); });
        const auto in_file = file_record(file);
        ASSERT_TRUE(in_file == reset || in_file == saved) << "round " << round;
        EXPECT_EQ(row_record(file), in_file) << "round " << round;
    }
}

TEST_F(PictureRewrites, ARenameAndASaveOfOnePictureLeaveOneFileAgreeingWithItsRow) {
    const std::string before = lexin::plan_save(0, earlier).record_text;
    const std::string after = lexin::plan_save(0, later).record_text;
    lexin::testing::ScriptedAppHandle app;
    for (int round = 0; round < rounds; ++round) {
        // The rename command is given no path, so this round's picture has to be the only row for
        // entry 0 of its reply to be about it.
        ASSERT_TRUE(with_database(lexin::drop_table));
        const std::string file = saved_picture("p" + std::to_string(round) + ".jpg");
        // Computed before the race and expected to hold whichever side goes first, so the new name
        // must not depend on the record that the save writes.
        const std::string renamed = *lexin::sha_renamed_path(file);
        lexin::Reply renaming;
        // The outcome is ignored because the save may fail rightly: if the rename goes first,
        // there is no file left at this path.
        race([&] { (void)lexin::save_single_image(0, file, later); },
             [&] {
                 lexin::CommandArgs args("rename_sha", Json::object());
                 lexin::CommandContext call{args, app};
                 renaming = lexin::rename_sha_command(call);
             });
        ASSERT_TRUE(renaming) << renaming.error();
        ASSERT_EQ((*renaming)[0]["status"], "success") << "round " << round;
        EXPECT_FALSE(fs::exists(file)) << "a save landed on the old name after the rename, round " << round;
        const auto in_file = file_record(renamed);
        // The earlier record means the rename went first and the save found nothing to rewrite;
        // the later one means the save was complete before the rename.
        ASSERT_TRUE(in_file == before || in_file == after) << "round " << round;
        // The lookup uses the old path on purpose: the row is expected to keep it as its key after
        // the file has been renamed.
        EXPECT_EQ(row_record(file), in_file) << "round " << round;
    }
}

}  // namespace
