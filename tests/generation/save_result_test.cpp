/*
 * Checks save_single_image, which writes a generated result into the picture's metadata and then
 * into its database row. The fixture creates a picture together with its row, and the tests then
 * read both back through tags() and row() to compare them. A failed picture write must leave the
 * row untouched, and overlapping saves must leave both sides holding the same result. Failures to
 * write are reported inside the reply and not as a failed call.
 */
#include "generation/save_result.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "generation/generation_record.hpp"
#include "picture_fixtures.hpp"
#include "library/sqlite_service.hpp"
#include "library/sqlite_service_rows.hpp"
#include "temp_folder.hpp"
#include "metadata/ordavine_bridge.hpp"

using lexin::DbHandle;
using lexin::with_database;
using lexin::json::Json;

namespace {

class SaveResult : public fixtures::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The database is reached through with_database and not owned by the fixture, so rows of
        // an earlier test could still be there. A failure here is fatal, and gtest then skips the
        // test body.
        ASSERT_TRUE(with_database([](const DbHandle& db) { return lexin::drop_table(db); }));
    }

    // The extension picks the format. The returned path is also the row's filepath, the key by
    // which row() finds it again.
    std::string picture(const std::string& name) {
        const std::string file = path(name);
        if (name.ends_with(".png")) fixtures::write_png(file, {.width = 8, .height = 6, .pixel = {200, 10, 10}});
        else fixtures::write_jpeg(file, 8, 6, JCS_RGB, {10, 200, 10});
        lexin::NewFileRecord row{.file = name, .filepath = file};
        // ASSERT_TRUE would not compile here, as it needs a function that returns void.
        EXPECT_TRUE(with_database([&](const DbHandle& db) { return lexin::insert_file(db, row); }));
        return file;
    }

    static Json row(const std::string& file) {
        auto found = with_database([&](const DbHandle& db) { return lexin::get_file_by_path(db, file); });
        // Two layers: found tells whether the query worked, *found whether there is a row. Either
        // failure is recorded and gives a null Json.
        EXPECT_TRUE(found && *found);
        return found && *found ? lexin::row_object(**found) : Json();
    }

    static Json tags(const std::string& file) {
        auto read = lexin::read_metadata_from_file(file);
        return read ? *read : Json();
    }
};

// With enorcn 1 the Chinese title, description and keywords are the ones expected in picture and
// row.
const Json chinese_result = {{"title_en", "Red apple on a table"}, {"title_cn", "桌上的苹果"},
                             {"description_en", "An apple."}, {"description_cn", "一个苹果。"},
                             {"keywords_en", {"apple", "red fruit"}}, {"keywords_cn", {"苹果", "红色"}},
                             {"enorcn", 1}};

TEST_F(SaveResult, WritesThePictureThenTheRow) {
    for (const char* name : {"a.jpg", "b.png"}) {
        const std::string file = picture(name);
        auto reply = lexin::save_single_image(3, file, chinese_result);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(lexin::json::to_text(*reply), R"({"writefile":"success"})");

        // The same plan gives the record text expected in both places, so row and picture are held
        // to one source.
        const auto plan = lexin::plan_save(3, chinese_result);
        const Json saved = row(file);
        EXPECT_EQ(saved["title"], "桌上的苹果");
        EXPECT_EQ(saved["description"], "一个苹果。");
        EXPECT_EQ(saved["keywords"], "苹果,红色");
        EXPECT_EQ(saved["usercomment"], plan.record_text);
        EXPECT_EQ(saved["method"], 3);
        EXPECT_EQ(saved["enorcn"], 1);
        EXPECT_EQ(saved["isdone"], 1);
        EXPECT_EQ(saved["iskeywords"], 1);
        EXPECT_EQ(saved["isgetty"], 0);

        const Json written = tags(file);
        EXPECT_EQ(written["Title"], "桌上的苹果") << name;
        // The picture keeps the keywords as a list, while the row above holds them joined by a
        // comma.
        EXPECT_EQ(written["Keywords"], Json({"苹果", "红色"})) << name;
        EXPECT_EQ(written["UserComment"], plan.record_text) << name;
    }
}

TEST_F(SaveResult, AFailedPictureWriteLeavesTheRowAsItWas) {
    const std::string good = picture("a.jpg");
    // No save is aimed at this picture; its row shows whether a failed save of another one spills
    // over.
    const Json before = row(good);
    const std::string corrupt = picture("c.jpg");
    // Overwritten only after picture() has added the row, so there is a row that could wrongly
    // change.
    fixtures::write_file(corrupt, "not a picture");
    const Json corrupt_before = row(corrupt);
    // An EXIF block too short to read: the picture reads (the block is passed
    // over), but the writer, which must carry its entries over, refuses to
    // rewrite it.
    const std::string blocked = picture("blocked.jpg");
    std::string bytes = fixtures::read_file(blocked);
    // Inserted after the two-byte start marker of the JPEG. The length 0x000c counts itself,
    // "Exif\0\0" and "XXXX": 2 + 6 + 4 = 12, or 14 bytes with the marker. The 14 must be passed
    // because the text contains zero bytes, and the literal is split because \x0c would otherwise
    // take the E as another hex digit.
    fixtures::write_file(blocked, bytes.insert(2, std::string("\xff\xe1\x00\x0c" "Exif\0\0XXXX", 14)));
    const Json blocked_before = row(blocked);

    const struct {
        std::string file;
        std::string reply_prefix;
        // Null for the missing file, which never had a row; the loop then skips the row check.
        Json row_before;
    } cases[] = {
        {path("gone.jpg"), R"({"writefile":"error: File not found: )" + path("gone.jpg") + "\"}", Json()},
        {corrupt, R"({"writefile":"error: Failed to write metadata: )", corrupt_before},
        {blocked, R"({"writefile":"error: Failed to write metadata: )", blocked_before},
    };
    for (const auto& c : cases) {
        auto reply = lexin::save_single_image(0, c.file, chinese_result);
        ASSERT_TRUE(reply);
        EXPECT_TRUE(lexin::json::to_text(*reply).starts_with(c.reply_prefix)) << lexin::json::to_text(*reply);
        EXPECT_FALSE(lexin::save_succeeded(*reply));
        if (!c.row_before.is_null()) {
            EXPECT_EQ(row(c.file), c.row_before);
        }
    }
    EXPECT_EQ(row(good), before);
}

// The row update finds nothing to change here, and the save still counts as a success.
TEST_F(SaveResult, APictureWithoutARowIsStillWritten) {
    const std::string file = path("norow.jpg");
    fixtures::write_jpeg(file, 4, 4, JCS_RGB, {1, 2, 3});
    auto reply = lexin::save_single_image(1, file, {{"title", "Getty title"}, {"keywords", {"k"}}});
    ASSERT_TRUE(reply);
    EXPECT_TRUE(lexin::save_succeeded(*reply));
    EXPECT_EQ(tags(file)["Title"], "Getty title");
}

// Saves of one picture that overlap still leave the file and the row
// holding the same result, whichever finished last.
TEST_F(SaveResult, OverlappingSavesOfOnePictureAgreeInFileAndRow) {
    const std::string file = picture("same.jpg");
    std::vector<std::thread> savers;
    for (int i = 0; i < 8; ++i)
        savers.emplace_back([&, i] {
            const std::string number = std::to_string(i);
            // Each saver has its own title and keyword, so a file and a row left by different
            // savers would not match.
            Json result = {{"title_en", "Title number " + number + " of eight"}, {"keywords_en", {"k" + number}}};
            auto reply = lexin::save_single_image(0, file, result);
            EXPECT_TRUE(reply && lexin::save_succeeded(*reply));
        });
    // All savers must be done before reading, or file and row could be seen in the middle of a
    // save.
    for (auto& saver : savers) saver.join();
    const Json saved = row(file);
    const Json written = tags(file);
    // Compared with each other and not with a fixed number, since any of the eight may finish
    // last.
    EXPECT_EQ(written["UserComment"], saved["usercomment"]);
    EXPECT_EQ(written["Title"], saved["title"]);
}

}  // namespace
