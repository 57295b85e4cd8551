/*
 * Checks how finished rows are selected by method group, ordered, read and turned into JSON for
 * export. The fixture tests open an in-memory library, fill it with SQL and read it back through
 * get_done_file_data, passing rows to export_object where the JSON matters. The last test takes
 * the same path through the command, on the library shared by the whole process, so its row stays
 * visible to other code that runs in that process.
 */
#include "export/export_rows.hpp"

#include <gtest/gtest.h>

#include "commands/export_commands.hpp"
#include "scripted_app_handle.hpp"

using lexin::json::Json;

namespace {

// A fresh in-memory library for each test, filled with plain SQL so that any
// stored value, including ones the program never writes, can be set up.
class ExportRows : public ::testing::Test {
protected:
    // The library is held in an optional because it can be opened only here, where a failure can
    // be reported with its error text and stop the test before db is dereferenced.
    void SetUp() override {
        auto opened = lexin::init_database();
        ASSERT_TRUE(opened) << opened.error();
        db.emplace(std::move(*opened));
    }

    void sql(std::string_view statement) {
        auto done = db->with_connection([&](sqlite3* c) { return lexin::execute(c, statement); });
        ASSERT_TRUE(done) << done.error() << "\n" << statement;
    }

    // A row with a file name, isdone and method; the other columns take their defaults.
    void add(const std::string& file, int isdone, std::optional<int> method) {
        sql("INSERT INTO files (file, filepath, isdone, method) VALUES ('" + file + "', '/p/" + file + "_" +
            std::to_string(++count) + "', " + std::to_string(isdone) + ", " +
            (method ? std::to_string(*method) : "NULL") + ")");
    }

    // Gives rows as name and method, such as "a3.jpg:3", with -1 for a row that has no method. A
    // failed read is recorded and yields an empty list, because the ASSERT macros cannot be used
    // in a function that returns a value.
    std::vector<std::string> files_of(std::int32_t method) {
        auto rows = lexin::get_done_file_data(*db, method);
        EXPECT_TRUE(rows) << rows.error();
        std::vector<std::string> files;
        if (rows)
            for (const auto& row : *rows) files.push_back(row.file + ":" + std::to_string(row.method.value_or(-1)));
        return files;
    }

    std::optional<lexin::DbHandle> db;
    // Numbers the paths made by add, so two rows with the same file name still get different
    // paths.
    int count = 0;
};

TEST_F(ExportRows, MethodGroupsSelectFinishedRowsInCaseInsensitiveOrder) {
    // Ten of these fifteen rows are finished. The capital B tells the orders apart: byte order
    // would put B0.jpg before a0.jpg, while the order expected here puts a0.jpg and a3.jpg first.
    for (int method : {0, 1, 2, 3, 4}) {
        add("B" + std::to_string(method) + ".jpg", 1, method);
        add("a" + std::to_string(method) + ".jpg", 1, method);
        add("c" + std::to_string(method) + ".jpg", 0, method);  // not finished
    }
    // Finished but without a method, so it belongs to no group and is missing from all the
    // expected lists.
    add("n.jpg", 1, std::nullopt);
    // Stored methods 0 and 3 form the normal group, which also answers requests for -1, 99 and 4.
    // A stored 4 belongs with 1, so asking for 4 does not return the rows that hold 4; asking for
    // 1 does.
    const std::vector<std::string> normal{"a0.jpg:0", "a3.jpg:3", "B0.jpg:0", "B3.jpg:3"};
    const struct {
        std::int32_t method;
        std::vector<std::string> files;
    } cases[] = {
        {0, normal}, {3, normal}, {-1, normal}, {99, normal}, {4, normal},
        {1, {"a1.jpg:1", "a4.jpg:4", "B1.jpg:1", "B4.jpg:4"}},
        {2, {"a2.jpg:2", "B2.jpg:2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(files_of(c.method), c.files) << c.method;
}

TEST_F(ExportRows, SameFileNamesFollowTheRowNumber) {
    // The two names are equal once lowered, so the row number has to decide. The paths run the
    // other way, /2 before /1, and byte order would put X.JPG first, so sorting by either would
    // swap the titles.
    sql("INSERT INTO files (file, filepath, isdone, method, title) VALUES ('x.jpg', '/2', 1, 0, 'first')");
    sql("INSERT INTO files (file, filepath, isdone, method, title) VALUES ('X.JPG', '/1', 1, 0, 'second')");
    auto rows = lexin::get_done_file_data(*db, 0);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].title, "first");
    EXPECT_EQ((*rows)[1].title, "second");
}

TEST_F(ExportRows, ExportObjectsCarryNineKeysWithSplitKeywords) {
    sql("INSERT INTO files (file, filepath, imagewidth, imageheight, mimetype, filetype, keywords, title, "
        "description, usercomment, iskeywords, enorcn, isgetty, isdone, isselected, method) VALUES "
        "('a.jpg', '/p/a.jpg', 640, 480, 'image/jpeg', 'jpg', 'cat, dog ,bird', 'T', 'D', '{\"k\":1}', "
        "1, 1, 0, 1, 1, 0)");
    // Leaves the other columns to their defaults, to show what an export object holds for them:
    // zero for the sizes and null for the texts and keywords.
    sql("INSERT INTO files (file, filepath, isdone, method) VALUES ('b.jpg', '/p/b.jpg', 1, 3)");
    auto rows = lexin::get_done_file_data(*db, 0);
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 2u);
    // The comparison is on the text, so it also fixes the order of the keys. The stored keywords
    // "cat, dog ,bird" become three trimmed texts, while usercomment stays one string with its
    // quotes escaped, although it holds JSON itself.
    EXPECT_EQ(lexin::json::to_text(lexin::export_object((*rows)[0])),
              R"({"description":"D","file":"a.jpg","filepath":"/p/a.jpg","imageheight":480,"imagewidth":640,)"
              R"("keywords":["cat","dog","bird"],"method":0,"title":"T","usercomment":"{\"k\":1}"})");
    EXPECT_EQ(lexin::json::to_text(lexin::export_object((*rows)[1])),
              R"({"description":null,"file":"b.jpg","filepath":"/p/b.jpg","imageheight":0,"imagewidth":0,)"
              R"("keywords":null,"method":3,"title":null,"usercomment":null})");
    // The record keeps what the object leaves out.
    EXPECT_EQ((*rows)[0].mimetype, "image/jpeg");
    EXPECT_EQ((*rows)[0].isselected, 1);
}

TEST_F(ExportRows, AnUnreadableColumnFailsTheWholeList) {
    // A readable row is present throughout, so the failures below show that one bad row costs the
    // whole list and is not just skipped.
    add("good.jpg", 1, 0);
    const struct {
        const char* values;
        const char* error;
    } cases[] = {
        {"'bad.jpg', '/bad', NULL, 'k'", "Invalid column type Null at index: 11, name: iskeywords"},
        // The keywords column is read before the others.
        {"'bad.jpg', '/bad', NULL, X'07'", "Invalid column type Blob at index: 7, name: keywords"},
        {"'bad.jpg', '/bad', 4294967296, 'k'", "Integer 4294967296 out of range at index 11"},
    };
    // The bad row is removed at the end of a round, so the next error comes from its own row. The
    // value 4294967296 is 2 to the power 32: SQLite stores it without complaint, but it is too
    // large for a 32-bit integer.
    for (const auto& c : cases) {
        sql(std::string("INSERT INTO files (file, filepath, iskeywords, keywords, isdone, method) VALUES (") +
            c.values + ", 1, 0)");
        auto rows = lexin::get_done_file_data(*db, 0);
        ASSERT_FALSE(rows) << c.values;
        EXPECT_EQ(rows.error(), c.error);
        sql("DELETE FROM files WHERE filepath = '/bad'");
    }
}

TEST_F(ExportRows, TheStatementIsLoggedOnStandardOutput) {
    ::testing::internal::CaptureStdout();
    // No row was added here, so the statement is logged even when nothing matches.
    ASSERT_TRUE(lexin::get_done_file_data(*db, 2));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[DEBUG get_done_file_data] SQL: SELECT * FROM files WHERE isdone = 1 AND method = 2 "
              "ORDER BY LOWER(file) ASC, id ASC\n");
}

// The command on the process-wide library.
TEST(ExportRowsCommand, AnswersTheExportObjectsOfTheGroup) {
    // The record names no method. With isgetty at 1 the row is expected in group 1, and its object
    // carries method 1.
    auto added = lexin::with_database([](const lexin::DbHandle& db) {
        return lexin::insert_file(db, lexin::NewFileRecord{.file = "g.jpg",
                                                           .filepath = "/export_rows_test/g.jpg",
                                                           .keywords = std::vector<std::string>{"a", "b"},
                                                           .iskeywords = 1,
                                                           .isgetty = 1,
                                                           .isdone = 1});
    });
    ASSERT_TRUE(added) << added.error();
    lexin::testing::ScriptedAppHandle app;
    auto run = [&](Json args) {
        lexin::CommandArgs call_args("get_filedata_to_export", std::move(args));
        lexin::CommandContext call{call_args, app};
        return lexin::get_filedata_to_export_command(call);
    };
    auto getty = run(Json{{"method", 1}});
    ASSERT_TRUE(getty) << getty.error();
    EXPECT_EQ(lexin::json::to_text(*getty),
              R"([{"description":null,"file":"g.jpg","filepath":"/export_rows_test/g.jpg","imageheight":0,)"
              R"("imagewidth":0,"keywords":["a","b"],"method":1,"title":null,"usercomment":null}])");
    // The finished row above must not leak into the normal group. This also needs the shared
    // library to hold no finished normal row from elsewhere in the process.
    EXPECT_EQ(run(Json{{"method", 0}}).value(), Json::array());
    // The method has to be a JSON number; the text "1" is refused and not converted.
    EXPECT_FALSE(run(Json{{"method", "1"}}));
}

}  // namespace
