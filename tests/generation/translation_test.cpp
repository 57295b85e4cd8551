/*
 * Switches saved results between Chinese and English through lexin::translation and checks that
 * the picture's metadata and its database row change together. A test builds its state with
 * saved(), may damage the stored record with set_comment(), runs the switch with reply() and reads
 * the outcome back with row(). The texts come from the JSON record in usercomment, and enorcn
 * tells the language in force: 1 for Chinese, 0 for English. The database outlives a test, so the
 * table is emptied before each one.
 */
#include "generation/translation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "generation/save_result.hpp"
#include "picture_fixtures.hpp"
#include "library/sqlite_service.hpp"
#include "library/sqlite_service_rows.hpp"
#include "temp_folder.hpp"
#include "metadata/ordavine_bridge.hpp"

using lexin::DbHandle;
using lexin::with_database;
using lexin::json::Json;

namespace {

// With enorcn 0 the record counts as English, so a switch to "cn" has work to do on a picture
// saved from it.
const Json both_languages = {{"title_en", "Red apple on a table"}, {"title_cn", "桌上的苹果"},
                             {"description_en", "An apple."}, {"description_cn", "一个苹果。"},
                             {"keywords_en", {"apple", "red fruit"}}, {"keywords_cn", {"苹果", "红色"}},
                             {"coreKeywords", {"苹果"}}, {"enorcn", 0}};

class Translation : public fixtures::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // translation() is given no path and works over the table, so rows left by an earlier test
        // would change its reply.
        ASSERT_TRUE(with_database([](const DbHandle& db) { return lexin::drop_table(db); }));
    }

    // A picture with its row, saved with `result` under `method`.
    std::string saved(const std::string& name, int method, const Json& result) {
        const std::string file = path(name);
        if (name.ends_with(".png")) fixtures::write_png(file, {.width = 4, .height = 4, .pixel = {9, 9, 9}});
        else fixtures::write_jpeg(file, 4, 4, JCS_RGB, {9, 9, 9});
        // The row goes in first because saving the result updates the row as well as the picture.
        // EXPECT is used since the fatal ASSERT macros need a function that returns void.
        EXPECT_TRUE(with_database([&](const DbHandle& db) {
            return lexin::insert_file(db, {.file = name, .filepath = file});
        }));
        auto reply = lexin::save_single_image(method, file, result);
        EXPECT_TRUE(reply && lexin::save_succeeded(*reply));
        return file;
    }

    static Json row(const std::string& file) {
        auto found = with_database([&](const DbHandle& db) { return lexin::get_file_by_path(db, file); });
        // The outer check covers a failed read, the inner one a path without a row; both give a
        // null Json.
        return found && *found ? lexin::row_object(**found) : Json();
    }

    // Changes the record in the row alone, leaving the picture's own metadata as saved() wrote it.
    // An absent comment is stored as NULL.
    static void set_comment(const std::string& file, const std::optional<std::string>& comment) {
        ASSERT_TRUE(with_database([&](const DbHandle& db) {
            return db.with_connection([&](sqlite3* connection) {
                return lexin::execute(connection, "UPDATE files SET usercomment = ? WHERE filepath = ?",
                                      {lexin::sql_param(comment), std::string_view(file)});
            });
        }));
    }

    // Shows the answer as compact JSON: "true" or "false" for a plain result, an object with
    // counts when pictures failed, or the error text.
    static std::string reply(const std::string& target) {
        auto got = lexin::translation(target);
        return got ? lexin::json::to_text(*got) : "error " + got.error();
    }
};

TEST_F(Translation, ChineseThenEnglishRoundTripsFileAndRow) {
    const std::string jpeg = saved("a.jpg", 0, both_languages);
    const std::string png = saved("b.png", 3, both_languages);

    ASSERT_EQ(reply("cn"), "true");
    for (const auto& file : {jpeg, png}) {
        const Json chinese = row(file);
        EXPECT_EQ(chinese["title"], "桌上的苹果");
        // The row holds the keywords as one text joined by a comma and a space, while the
        // picture's tags hold them as a list.
        EXPECT_EQ(chinese["keywords"], "苹果, 红色");
        EXPECT_EQ(chinese["enorcn"], 1);
        const Json record = Json::parse(chinese["usercomment"].get<std::string>());
        EXPECT_EQ(record["enorcn"], 1);
        // coreKeywords has no variant per language, so the switch must carry it over unchanged.
        EXPECT_EQ(record["coreKeywords"], Json({"苹果"}));
        const Json tags = *lexin::read_metadata_from_file(file);
        EXPECT_EQ(tags["Title"], "桌上的苹果");
        EXPECT_EQ(tags["Keywords"], Json({"苹果", "红色"}));
        EXPECT_EQ(tags["UserComment"], chinese["usercomment"]);
    }
    // Both pictures are already Chinese, so nothing is left to switch and the answer is false.
    EXPECT_EQ(reply("cn"), "false");

    ASSERT_EQ(reply("en"), "true");
    for (const auto& file : {jpeg, png}) {
        const Json english = row(file);
        EXPECT_EQ(english["title"], "Red apple on a table");
        EXPECT_EQ(english["keywords"], "apple, red fruit");
        EXPECT_EQ(english["enorcn"], 0);
        const Json tags = *lexin::read_metadata_from_file(file);
        EXPECT_EQ(tags["Title"], "Red apple on a table");
        EXPECT_EQ(tags["UserComment"], english["usercomment"]);
    }
}

TEST_F(Translation, TargetsOtherThanLowerCaseCnMeanEnglish) {
    Json chinese = both_languages;
    // The record must start as Chinese: a switch to English would otherwise find nothing to do and
    // answer false.
    chinese["enorcn"] = 1;
    for (const char* target : {"CN", "zh", ""}) {
        // Pictures of earlier rounds are English by now, so "true" can come only from the one just
        // saved.
        const std::string file = saved(std::string("x") + target + ".jpg", 0, chinese);
        EXPECT_EQ(reply(target), "true") << target;
        EXPECT_EQ(row(file)["enorcn"], 0) << target;
    }
}

TEST_F(Translation, OnlyGettyAndPromptResultsAnswerFalseAndChangeNothing) {
    const std::string getty = saved("g.jpg", 1, both_languages);
    const std::string prompt = saved("p.jpg", 2, {{"prompt1", "a cat"}});
    // The getty record holds both languages, so it is its method, 1, that keeps it out of the
    // switch and not a lack of text.
    const Json getty_before = row(getty), prompt_before = row(prompt);
    EXPECT_EQ(reply("cn"), "false");
    EXPECT_EQ(reply("en"), "false");
    EXPECT_EQ(row(getty), getty_before);
    EXPECT_EQ(row(prompt), prompt_before);
}

TEST_F(Translation, RecordsWithoutTheLanguageOrNotObjects) {
    const std::string sparse = saved("sparse.jpg", 0, {{"title_en", "Only English title here"}});
    const std::string empty = saved("empty.jpg", 0, both_languages);
    set_comment(empty, "{}");
    const std::string array = saved("array.jpg", 0, both_languages);
    set_comment(array, "[1,2]");
    const std::string none = saved("none.jpg", 0, both_languages);
    set_comment(none, std::nullopt);
    // Four kinds of record follow. An object without Chinese texts is switched and its title and
    // keywords become empty; an empty object gains just enorcn; an array and a NULL are passed
    // over with their rows unchanged.
    const Json array_before = row(array), none_before = row(none);

    EXPECT_EQ(reply("cn"), "true");
    EXPECT_EQ(row(sparse)["keywords"], "");
    EXPECT_EQ(row(sparse)["title"], "");
    EXPECT_EQ(row(sparse)["enorcn"], 1);
    EXPECT_EQ(row(empty)["usercomment"], R"({"enorcn":1})");
    EXPECT_EQ(row(array), array_before);
    EXPECT_EQ(row(none), none_before);
}

// A record nested deeper than the JSON reader allows is no record: both
// switches pass it over, the picture and its row stay as they were.
TEST_F(Translation, ARecordNestedTooDeeplyIsPassedOverBothWays) {
    Json chinese = both_languages;
    chinese["enorcn"] = 1;
    // The brackets balance, so the text is well-formed JSON and its depth of more than 100000 is
    // what makes the reader refuse it.
    const std::string deep_record = R"({"lexinharbour":"lexinharbour","deep":)" + std::string(100000, '[') +
                                    std::string(100000, ']') + "}";
    std::vector<std::pair<std::string, Json>> pictures;
    // One picture per direction: the English one is due for "cn", the Chinese one for "en". That
    // is why both replies are "true" although neither picture is changed.
    for (const auto& [name, result] : {std::pair{"english.png", both_languages}, std::pair{"chinese.png", chinese}}) {
        const std::string file = saved(name, 0, result);
        set_comment(file, deep_record);
        // The row is kept as it stands after the damage, so the later comparison covers the deep
        // record too.
        pictures.emplace_back(file, row(file));
    }
    ASSERT_EQ(pictures[1].second["enorcn"], 1);
    std::vector<std::string> bytes;
    for (const auto& picture : pictures) bytes.push_back(fixtures::read_file(picture.first));
    for (const char* target : {"cn", "en"}) {
        EXPECT_EQ(reply(target), "true") << target;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(row(pictures[i].first), pictures[i].second) << target;
            EXPECT_EQ(fixtures::read_file(pictures[i].first), bytes[i]) << target;
        }
    }
}

TEST_F(Translation, AVanishedPictureFailsTheRunAndKeepsItsRow) {
    const std::string kept = saved("kept.jpg", 0, both_languages);
    const std::string gone = saved("gone.jpg", 0, both_languages);
    std::filesystem::remove(gone);
    const Json gone_before = row(gone);

    // One failure does not stop the run: the picture still there is switched and counted as
    // processed, the vanished one is counted as an error.
    EXPECT_EQ(reply("cn"), R"({"errors":1,"message":"Translation finished with errors: processed=1, errors=1","processed":1,"success":false})");
    EXPECT_EQ(row(gone), gone_before);
    EXPECT_EQ(row(kept)["enorcn"], 1);
    // The kept picture is Chinese now and no longer due, hence processed=0. The vanished one still
    // has an English row, so it is tried again and fails again.
    EXPECT_EQ(reply("cn"), R"({"errors":1,"message":"Translation finished with errors: processed=0, errors=1","processed":0,"success":false})");
}

// A record written by another program may hold characters XML forbids; the
// picture cannot keep them, so the row and the record are switched to the
// same text the picture holds.
TEST_F(Translation, TextsXmlForbidsAreLeftOutOfThePictureAndTheRowAlike) {
    const std::string file = saved("odd.jpg", 0, both_languages);
    // In a raw string the escapes reach the JSON reader as written and become U+0001, U+FFFE,
    // U+0008 and U+0002 there, none of which XML 1.0 allows. The title therefore shrinks to its
    // two Chinese characters, and the first keyword to one.
    set_comment(file, R"({"enorcn":0,"title_cn":"苹\u0001果\ufffe","description_cn":"\b一","keywords_cn":["红\u0002","果"]})");

    ASSERT_EQ(reply("cn"), "true");
    const Json switched = row(file);
    EXPECT_EQ(switched["title"], "苹果");
    EXPECT_EQ(switched["description"], "一");
    EXPECT_EQ(switched["keywords"], "红, 果");
    const Json tags = *lexin::read_metadata_from_file(file);
    EXPECT_EQ(tags["Title"], switched["title"]);
    EXPECT_EQ(tags["Description"], switched["description"]);
    EXPECT_EQ(tags["UserComment"], switched["usercomment"]);
    EXPECT_EQ(Json::parse(switched["usercomment"].get<std::string>())["title_cn"], "苹果");
}

}  // namespace
