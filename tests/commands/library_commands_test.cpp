/*
 * Checks the library commands against a real SQLite table, down to the exact bytes of their
 * replies. The fixture resets the table and inserts three rows, and a helper runs a command from
 * the command table and flattens its result into one string that begins with "ok" or "error".
 * Expected rows are kept as complete JSON texts, so a changed key order, default or null shows up
 * as a difference. The last test removes the table to see each database error reach the caller.
 */
#include "commands/library_commands.hpp"

#include <gtest/gtest.h>

#include "commands/command_table.hpp"
#include "library/sqlite_service.hpp"
#include "library/sqlite_service_rows.hpp"
#include "scripted_app_handle.hpp"

using lexin::DbHandle;
using lexin::NewFileRecord;
using lexin::with_database;
using lexin::json::Json;

namespace {

// The reply text exactly as the page receives it: the compact JSON of the
// value, or the failure text.
std::string reply(const std::string& name, Json args = Json::object()) {
    // The context refers to these locals, which must outlive the call to the body.
    lexin::CommandArgs command_args(name, std::move(args));
    lexin::testing::ScriptedAppHandle app;
    lexin::CommandContext context{command_args, app};
    lexin::Reply got = lexin::command_table().at(name)(context);
    // Callers that want the JSON alone cut off the prefix, which is three characters long with its
    // space.
    return got ? "ok " + lexin::json::to_text(*got) : "error " + got.error();
}

void insert(NewFileRecord record) {
    // A failed ASSERT leaves only this helper; the test that called it carries on, marked as
    // failed.
    ASSERT_TRUE(with_database([&](const DbHandle& db) { return lexin::insert_file(db, std::move(record)); }));
}

class LibraryCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Leaves an empty, usable table and not a missing one: the inserts that follow rely on it,
        // and ids start at 1 again, as the expected rows need.
        ASSERT_EQ(reply("drop_table"), "ok true");
        insert({.file = "b.jpg", .filepath = "/p/b.jpg"});
        NewFileRecord done{.file = "A.png", .filepath = "/p/A.png"};
        done.imagewidth = 4000;
        done.imageheight = 3000;
        done.mimetype = "image/png";
        done.filetype = "PNG";
        done.keywords = std::vector<std::string>{"sea", "sky"};
        done.title = "Tïtle";
        // Empty, not absent: it must come back as "" in a_row, where b.jpg's unset description
        // comes back as null.
        done.description = "";
        done.usercomment = R"({"lexinharbour":"x"})";
        done.isdone = 1;
        done.iskeywords = 1;
        done.isgetty = 1;
        insert(std::move(done));
        NewFileRecord empty_comment{.file = "c.jpg", .filepath = "/p/c.jpg"};
        empty_comment.usercomment = "";
        insert(std::move(empty_comment));
    }
};

// Keys are in alphabetical order. Although b.jpg was inserted with just a name and a path, its
// keywords read back as an empty text and iskeywords as 1, not as null.
const std::string b_row =
    R"({"description":null,"enorcn":0,"file":"b.jpg","filepath":"/p/b.jpg","filetype":null,"id":1,)"
    R"("imageheight":null,"imagewidth":null,"isdone":0,"isgetty":0,"iskeywords":1,"isselected":0,)"
    R"("keywords":"","method":null,"mimetype":null,"title":null,"usercomment":null})";
const std::string a_row =
    R"({"description":"","enorcn":0,"file":"A.png","filepath":"/p/A.png","filetype":"PNG","id":2,)"
    R"("imageheight":3000,"imagewidth":4000,"isdone":1,"isgetty":1,"iskeywords":1,"isselected":0,)"
    R"("keywords":"sea,sky","method":1,"mimetype":"image/png","title":"Tïtle",)"
    R"("usercomment":"{\"lexinharbour\":\"x\"}"})";

TEST_F(LibraryCommands, RepliesByteForByte) {
    std::string b_to_edit = b_row;
    // The 18 characters are the quoted key (13), the colon (1) and null (4). When a row is fetched
    // for editing, a missing comment is answered as the text "{}".
    b_to_edit.replace(b_to_edit.find(R"("usercomment":null)"), 18, R"("usercomment":"{}")");
    // Order matters, because the selection updates change what later entries read: c.jpg is
    // selected first, then the done A.png, which makes 2, and the update with isdone 7 clears
    // both. Values of isdone other than 0 and 1 cover all three rows, as 2, -1 and 7 show. Three
    // rows at two per page make 2 pages. A page size of 0 makes SQLite divide by zero, which
    // yields NULL and so a column type error. Updating an unknown path still answers true.
    const std::pair<std::pair<const char*, Json>, std::string> cases[] = {
        {{"get_single_file_by_path", {{"filepath", "/p/b.jpg"}}}, "ok " + b_row},
        {{"get_single_file_by_path", {{"filepath", "/p/B.jpg"}}}, "ok {}"},
        {{"get_data_to_edit", {{"filepath", "/p/b.jpg"}}}, "ok " + b_to_edit},
        {{"get_data_to_edit", {{"filepath", "/p/A.png"}}}, "ok " + a_row},
        {{"get_data_to_edit", {{"filepath", "/nowhere"}}}, "ok {}"},
        {{"load_from_sqlite", {{"page", 1}, {"isdone", 1}, {"pagesize", 10}}}, "ok [" + a_row + "]"},
        {{"load_from_sqlite", {{"page", 1}, {"isdone", 2}, {"pagesize", 2}}}, "ok [" + a_row + "," + b_row + "]"},
        {{"load_from_sqlite", {{"page", 3}, {"isdone", 2}, {"pagesize", 2}}}, "ok []"},
        {{"get_count_by_page", {{"isdone", 2}, {"pagesize", 2}}}, R"(ok [{"pagenumber":2}])"},
        {{"get_count_by_page", {{"isdone", 0}, {"pagesize", 0}}},
         "error Invalid column type Null at index: 0, name: pagenumber"},
        {{"get_files_number_by_conditions", {{"isdone", 0}}}, "ok 2"},
        {{"get_files_number_by_conditions", {{"isdone", -1}}}, "ok 3"},
        {{"get_selected_files_number", {}}, "ok 0"},
        {{"select_single_update", {{"filepath", "/p/c.jpg"}, {"isselected", 1}}}, "ok true"},
        {{"select_single_update", {{"filepath", "/nowhere"}, {"isselected", 1}}}, "ok true"},
        {{"get_selected_file_paths", {}}, R"(ok ["/p/c.jpg"])"},
        {{"select_all_update", {{"isselected", 1}, {"isdone", 1}}}, "ok true"},
        {{"get_selected_files_number", {}}, "ok 2"},
        {{"select_all_update", {{"isselected", 0}, {"isdone", 7}}}, "ok true"},
        {{"get_selected_file_paths", Json::array()}, "ok []"},
        {{"load_from_sqlite", {{"page", 1}, {"isdone", 1}}},
         "error invalid args `pagesize` for command `load_from_sqlite`: command load_from_sqlite missing required key "
         "pagesize"},
    };
    // EXPECT lets the remaining requests run after a mismatch, but one that follows a failed
    // update may then differ as a consequence.
    for (const auto& [request, expected] : cases) EXPECT_EQ(reply(request.first, request.second), expected) << request.first;
}

TEST_F(LibraryCommands, StoredCommentsAreAnsweredUnchanged) {
    // The counterpart to b.jpg: only a null comment is replaced by "{}", and c.jpg's stored empty
    // text stays empty.
    auto edited = Json::parse(reply("get_data_to_edit", {{"filepath", "/p/c.jpg"}}).substr(3));
    EXPECT_EQ(edited["usercomment"], "");
}

TEST_F(LibraryCommands, DatabaseErrorsFailTheCallWithTheirText) {
    ASSERT_TRUE(with_database([](const DbHandle& db) {
        // Plain SQL is needed here, since the drop_table command would leave an empty table and
        // the commands would succeed.
        return db.with_connection([](sqlite3* c) { return lexin::execute(c, "DROP TABLE files"); });
    }));
    const std::pair<const char*, Json> cases[] = {
        {"get_single_file_by_path", {{"filepath", "/p/b.jpg"}}},
        {"load_from_sqlite", {{"page", 1}, {"isdone", 2}, {"pagesize", 2}}},
        {"get_count_by_page", {{"isdone", 2}, {"pagesize", 2}}},
        {"get_files_number_by_conditions", {{"isdone", 1}}},
        {"get_selected_files_number", {}},
        {"select_single_update", {{"filepath", "/p/b.jpg"}, {"isselected", 1}}},
        {"select_all_update", {{"isselected", 1}, {"isdone", 2}}},
        {"get_selected_file_paths", {}},
    };
    // Even select_single_update, which answers true when no row matches, has to report a missing
    // table.
    for (const auto& [name, args] : cases) EXPECT_EQ(reply(name, args), "error no such table: files") << name;
    // Calls the service function directly, so its error is compared without the "error" prefix.
    auto update = with_database(
        [](const DbHandle& db) { return lexin::update_file_from_json(db, Json{{"title", "t"}}, "/p/b.jpg"); });
    ASSERT_FALSE(update);
    EXPECT_EQ(update.error(), "no such table: files");
    EXPECT_EQ(reply("drop_table"), "ok true");
    // drop_table also works when there is no table to drop, and the count of 0 shows that it has
    // created a new one.
    EXPECT_EQ(reply("get_files_number_by_conditions", {{"isdone", 2}}), "ok 0");
}

}  // namespace
