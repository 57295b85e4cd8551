/*
 * Exercises the picture table through the service's own functions: inserting, looking up,
 * updating, paging, counting and selecting rows. The calls go through with_database, which hands
 * out the one process-wide database, so state carries over unless SetUp empties the table. The
 * helpers of Library wrap those calls and turn failures into test failures; sql() reaches past the
 * service to damage rows or block a step. LibraryPages adds a fixed set of 25 rows whose sorted
 * order is known, against which pages, counts and selections are compared.
 */
#include "library/sqlite_service.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <thread>

#include "library/sqlite_service_listing.hpp"
#include "library/sqlite_service_rows.hpp"

using lexin::DbHandle;
using lexin::FileRecord;
using lexin::NewFileRecord;
using lexin::with_database;
using lexin::json::Json;

namespace {

// The database is process-wide: every test starts from an emptied table.
class Library : public ::testing::Test {
protected:
    // drop_table also restarts the ids, which is why tests can expect the first row to get id 1.
    void SetUp() override { ASSERT_TRUE(with_database(lexin::drop_table)); }

    // Gives the new row's id, or -1 after a failure, so a comparison with a real id fails as well.
    // Being static, it can be called from the writer threads without a fixture object.
    static std::int64_t insert(NewFileRecord record) {
        auto id = with_database([&](const DbHandle& db) { return lexin::insert_file(db, std::move(record)); });
        EXPECT_TRUE(id) << id.error();
        return id.value_or(-1);
    }
    static std::int64_t insert_path(const std::string& file, const std::string& path,
                                    std::optional<std::int32_t> isdone = std::nullopt) {
        NewFileRecord record{.file = file, .filepath = path};
        record.isdone = isdone;
        return insert(std::move(record));
    }
    // Keeps three outcomes apart: an error text for a failed read, an empty optional for an
    // unknown path, and the record.
    static std::expected<std::optional<FileRecord>, std::string> find(const std::string& path) {
        return with_database([&](const DbHandle& db) { return lexin::get_file_by_path(db, path); });
    }
    static Json row(const std::string& path) {
        auto found = find(path);
        EXPECT_TRUE(found && *found) << path;
        return found && *found ? lexin::row_object(**found) : Json();
    }
    // Runs raw SQL that the program itself never would, to damage rows.
    static void sql(const std::string& text) {
        auto ran = with_database([&](const DbHandle& db) {
            return db.with_connection([&](sqlite3* c) { return lexin::execute(c, text); });
        });
        ASSERT_TRUE(ran) << ran.error();
    }
    // After a failed read the list is empty and the failure is already recorded, so the caller's
    // comparison can still run.
    static std::vector<std::string> page_names(std::int32_t page, std::int32_t isdone, std::int32_t pagesize) {
        auto rows = with_database([&](const DbHandle& db) { return lexin::load_from_sqlite(db, page, isdone, pagesize); });
        EXPECT_TRUE(rows) << rows.error();
        std::vector<std::string> names;
        for (const FileRecord& r : rows.value_or(std::vector<FileRecord>{})) names.push_back(r.file);
        return names;
    }
    // An isdone of 0 or 1 counts the matching rows, other values count the whole table. A failed
    // count gives -1, which no real count can equal.
    static std::int64_t count(std::int32_t isdone) {
        return with_database([&](const DbHandle& db) { return lexin::count_files(db, isdone); }).value_or(-1);
    }
};

TEST_F(Library, EmptyTableAnswersNothing) {
    EXPECT_EQ(count(2), 0);
    EXPECT_TRUE(page_names(1, 2, 10).empty());
    auto pages = with_database([](const DbHandle& db) { return lexin::count_pages(db, 2, 10); });
    ASSERT_TRUE(pages);
    // The page counts come as a list with one entry, even for an empty table, where that entry is
    // 0.
    EXPECT_EQ(*pages, std::vector<std::int64_t>{0});
    EXPECT_EQ(find("/nowhere").value(), std::nullopt);
}

TEST_F(Library, MethodRuleLooksAtTheRecordsOwnFlags) {
    using O = std::optional<std::int32_t>;
    const O no;
    struct Case {
        O isdone, iskeywords, isgetty, method, stored;
    };
    // The rows follow one rule. With isdone 1, iskeywords 0 stores method 2; iskeywords 1 stores
    // method 0 or 1 after isgetty 0 or 1; in other cases the given method stays. Absent flags
    // count as absent, not as their column defaults: a record with just isdone 1 keeps no method,
    // although the defaults, iskeywords 1 and isgetty 0, would have led to 0.
    const Case cases[] = {
        {1, 1, 0, 4, 0}, {1, 1, 1, 4, 1}, {1, 1, 0, 3, 0},   {1, 1, 1, 3, 1},   {1, 0, 1, 3, 2},
        {1, 0, no, no, 2}, {1, 0, 7, 1, 2}, {1, 1, no, 3, 3}, {1, 1, 2, 4, 4},  {1, 2, 0, 3, 3},
        {1, no, 1, 4, 4}, {1, no, no, no, no}, {0, 1, 0, 3, 3}, {no, 0, 0, no, no}, {2, 0, 0, 1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A path of its own per case, because a repeated path would replace the earlier row.
        const std::string path = "/m/" + std::to_string(n++);
        NewFileRecord record{.file = "m.jpg", .filepath = path};
        record.isdone = c.isdone;
        record.iskeywords = c.iskeywords;
        record.isgetty = c.isgetty;
        record.method = c.method;
        insert(std::move(record));
        EXPECT_EQ(find(path).value()->method, c.stored) << "case " << path;
    }
}

TEST_F(Library, AbsentValuesGetTheirDefaultsAndTheRowObjectKeepsEveryKey) {
    EXPECT_EQ(insert_path("a.jpg", "/p/a.jpg"), 1);
    // The whole text is compared, so a missing key, a renamed one or a changed default shows up.
    // Columns without a default stay in the object as null.
    EXPECT_EQ(lexin::json::to_text(row("/p/a.jpg")),
              R"({"description":null,"enorcn":0,"file":"a.jpg","filepath":"/p/a.jpg","filetype":null,"id":1,)"
              R"("imageheight":null,"imagewidth":null,"isdone":0,"isgetty":0,"iskeywords":1,"isselected":0,)"
              R"("keywords":"","method":null,"mimetype":null,"title":null,"usercomment":null})");
}

TEST_F(Library, KeywordsAreJoinedExactlyAsTheyCome) {
    // No space is added and nothing is trimmed or merged. An empty list and a list with one empty
    // keyword both give an empty text, while two empty keywords give a single comma.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"a b", "c"}, "a b,c"}, {{}, ""}, {{"x", "x", " y "}, "x,x, y "}, {{""}, ""}, {{"", ""}, ","}};
    for (const auto& [keywords, joined] : cases) {
        NewFileRecord record{.file = "k.jpg", .filepath = "/k.jpg"};
        record.keywords = keywords;
        insert(std::move(record));
        EXPECT_EQ(row("/k.jpg")["keywords"], joined);
    }
}

TEST_F(Library, ARecordWithAKnownPathReplacesTheRowUnderANewId) {
    NewFileRecord first{.file = "a.jpg", .filepath = "/p/a.jpg"};
    // Both values are set so that their loss can be seen: the new record brings neither, and the
    // replaced row must not pass them on.
    first.isselected = 1;
    first.title = "old";
    EXPECT_EQ(insert(std::move(first)), 1);
    EXPECT_EQ(insert_path("b.jpg", "/p/b.jpg"), 2);
    EXPECT_EQ(insert_path("a2.jpg", "/p/a.jpg"), 3);
    Json a = row("/p/a.jpg");
    EXPECT_EQ(a["id"], 3);
    EXPECT_EQ(a["file"], "a2.jpg");
    EXPECT_EQ(a["isselected"], 0);
    EXPECT_TRUE(a["title"].is_null());
    // Three inserts leave two rows, since the third took the place of the first under id 3.
    EXPECT_EQ(count(2), 2);
}

TEST_F(Library, IdsStartAgainAfterDropTable) {
    insert_path("a.jpg", "/a");
    insert_path("b.jpg", "/b");
    ASSERT_TRUE(with_database(lexin::drop_table));
    EXPECT_EQ(count(2), 0);
    EXPECT_EQ(insert_path("c.jpg", "/c"), 1);
    EXPECT_EQ(insert_path("d.jpg", "/d"), 2);
}

// The insert and the lookups keep their prepared statements; one that failed
// half-way must serve the next call as if it were new.
TEST_F(Library, AFailedInsertOrLookupLeavesItsStatementReady) {
    insert_path("a.jpg", "/a");
    // SQLite keeps a text it cannot convert even in an integer column, so the next lookup finds
    // the row but fails while reading it. The same statement must then start afresh once the value
    // is repaired.
    sql("UPDATE files SET isdone = 'x'");
    ASSERT_FALSE(find("/a"));
    sql("UPDATE files SET isdone = 1");
    EXPECT_TRUE(find("/a").value());

    // The trigger makes the insert fail while it runs, after the statement was prepared and its
    // values bound.
    sql("CREATE TRIGGER refuse BEFORE INSERT ON files BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto refused = with_database([](const DbHandle& db) { return lexin::insert_file(db, lexin::NewFileRecord{}); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "refused");
    sql("DROP TRIGGER refuse");
    // Id 2 shows that the refused insert used up no id, and that nothing of its empty record
    // stayed bound.
    EXPECT_EQ(insert_path("b.jpg", "/b"), 2);
}

TEST_F(Library, SchemaScriptOnAnExistingTableChangesNothing) {
    insert_path("a.jpg", "/a");
    // The script must tolerate objects that already exist and keep the row that is there.
    auto again = with_database([](const DbHandle& db) { return db.with_connection(lexin::create_library_schema); });
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(count(2), 1);
}

TEST_F(Library, FailedRecreationLeavesTheTableAsItWas) {
    insert_path("a.jpg", "/a");
    // SQLite does not let an index take the name of a table. drop_table therefore fails when it
    // rebuilds its indexes, after the old table is gone, and has to roll all of it back.
    sql("DROP INDEX idx_enorcn");
    sql("CREATE TABLE idx_enorcn (x)");  // blocks the re-creation of the index of that name
    auto dropped = with_database(lexin::drop_table);
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error(), "there is already a table named idx_enorcn");
    EXPECT_EQ(page_names(1, 2, 10), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(insert_path("b.jpg", "/b"), 2);  // the id counter survived as well
    // The blocking table must go before the test ends: the database is shared, so drop_table would
    // otherwise fail in the SetUp of the tests that follow.
    sql("DROP TABLE idx_enorcn");
    EXPECT_TRUE(with_database(lexin::drop_table));
}

TEST_F(Library, UpdateSetsOnlyAcceptedMembers) {
    // Texts must be strings and numbers must be written as integers that fit 64 bits; other values
    // are skipped without an error. Of an accepted number the low 32 bits are stored: 4294967297
    // is 2^32 + 1 and becomes 1, the largest 64-bit value becomes -1 and the smallest 0. Keys
    // match by exact case, so the comment is taken from UserComment and not from usercomment.
    const std::pair<const char*, Json> cases[] = {
        {R"({"title":"T","isdone":1})", {{"title", "T"}, {"isdone", 1}}},
        {R"({"keywords":["a","b"]})", {}},
        {R"({"keywords":"a,b"})", {{"keywords", "a,b"}}},
        {R"({"usercomment":"x"})", {}},
        {R"({"UserComment":"x"})", {{"usercomment", "x"}}},
        {R"({"isdone":1.0})", {}},
        {R"({"isdone":1e0})", {}},
        {R"({"isdone":"1"})", {}},
        {R"({"isdone":true})", {}},
        {R"({"title":5,"description":null})", {}},
        {R"({"method":null})", {}},
        {R"({"method":4294967297})", {{"method", 1}}},
        {R"({"method":-1})", {{"method", -1}}},
        {R"({"method":9223372036854775807})", {{"method", -1}}},
        {R"({"method":-9223372036854775808})", {{"method", 0}}},
        {R"({"method":9223372036854775808})", {}},
        {R"({"description":"D","iskeywords":0,"isgetty":1,"enorcn":1,"other":2})",
         {{"description", "D"}, {"iskeywords", 0}, {"isgetty", 1}, {"enorcn", 1}}},
    };
    for (const auto& [update, changes] : cases) {
        ASSERT_TRUE(with_database(lexin::drop_table));
        NewFileRecord record{.file = "u.jpg", .filepath = "/u.jpg"};
        // The start values differ from the column defaults, so a member wrongly reset or
        // overwritten is noticed.
        record.title = "t0";
        record.description = "d0";
        record.usercomment = "u0";
        record.keywords = std::vector<std::string>{"k0"};
        record.method = 5;
        insert(std::move(record));
        Json expected = row("/u.jpg");
        // An empty pair of braces in the table makes a null Json, not an empty object, and merging
        // null into an object would throw.
        if (!changes.is_null()) expected.update(changes);
        auto updated = with_database(
            [&](const DbHandle& db) { return lexin::update_file_from_json(db, Json::parse(update), "/u.jpg"); });
        ASSERT_TRUE(updated) << update << ": " << updated.error();
        EXPECT_EQ(row("/u.jpg"), expected) << update;
    }
}

TEST_F(Library, UpdateOfANonObjectOrAnUnknownPathSucceedsAndTouchesNothing) {
    insert_path("u.jpg", "/u.jpg");
    const Json before = row("/u.jpg");
    // The first three updates are no objects and carry no members to set. The last is a proper
    // object, but its path differs in case and matches no row, which is a success too.
    const std::pair<Json, std::string> cases[] = {{Json::array({1}), "/u.jpg"},
                                                  {Json("title"), "/u.jpg"},
                                                  {Json(nullptr), "/u.jpg"},
                                                  {Json{{"title", "x"}}, "/U.jpg"}};
    for (const auto& [update, path] : cases) {
        auto updated = with_database([&](const DbHandle& db) { return lexin::update_file_from_json(db, update, path); });
        EXPECT_TRUE(updated);
        EXPECT_EQ(row("/u.jpg"), before) << update;
    }
}

TEST_F(Library, UpdateValuesNeverBecomeSql) {
    insert_path("u.jpg", "/u.jpg");
    const std::string hostile = "x' WHERE 1=1; DROP TABLE files; --";
    ASSERT_TRUE(with_database([&](const DbHandle& db) {
        // As a bound value this path matches no row; spliced into the statement, its condition
        // would hold for every row.
        return lexin::update_file_from_json(db, Json{{"title", hostile}}, "/u.jpg' OR '1'='1");
    }));
    ASSERT_TRUE(with_database([&](const DbHandle& db) {
        return lexin::update_file_from_json(db, Json{{"title", hostile}}, "/u.jpg");
    }));
    // The title comes back character for character, and the count then shows that the table and
    // its one row still exist.
    EXPECT_EQ(row("/u.jpg")["title"], hostile);
    EXPECT_EQ(count(2), 1);
}

TEST_F(Library, PathsMatchExactly) {
    insert_path("a.jpg", "/p/a.jpg");
    // Case, a doubled slash and a trailing space all make another path: the service compares the
    // bytes and does not normalise them.
    for (const char* other : {"/P/a.jpg", "/p/A.jpg", "/p//a.jpg", "/p/a.jpg ", ""})
        EXPECT_EQ(find(other).value(), std::nullopt) << other;
    EXPECT_TRUE(find("/p/a.jpg").value());
}

TEST_F(Library, DamagedRowsFailTheirReadWithTheColumn) {
    // Two kinds of damage have two messages. A value of the wrong storage type is named with its
    // column, while an integer outside 32 bits, such as 2^40 or one below the smallest value, is
    // given with the column index alone.
    const std::pair<const char*, const char*> cases[] = {
        {"UPDATE files SET iskeywords = NULL", "Invalid column type Null at index: 11, name: iskeywords"},
        {"UPDATE files SET isdone = 'x'", "Invalid column type Text at index: 14, name: isdone"},
        {"UPDATE files SET title = X'00'", "Invalid column type Blob at index: 8, name: title"},
        {"UPDATE files SET imageheight = 2.5", "Invalid column type Real at index: 4, name: imageheight"},
        {"UPDATE files SET imagewidth = 1099511627776", "Integer 1099511627776 out of range at index 3"},
        {"UPDATE files SET method = -2147483649", "Integer -2147483649 out of range at index 16"},
    };
    for (const auto& [damage, error] : cases) {
        ASSERT_TRUE(with_database(lexin::drop_table));
        insert_path("a.jpg", "/a");
        insert_path("b.jpg", "/b");
        // Row a stays intact, so the failing page shows that one bad row makes the whole read
        // fail.
        sql(std::string(damage) + " WHERE filepath = '/b'");
        auto found = find("/b");
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error(), error);
        auto page = with_database([](const DbHandle& db) { return lexin::load_from_sqlite(db, 1, 2, 10); });
        ASSERT_FALSE(page);  // no partial list
        EXPECT_EQ(page.error(), error);
    }
}

// 25 rows: a.jpg and A.jpg fold together (insertion order decides), É keeps
// its UTF-8 bytes and sorts after every ASCII letter.
class LibraryPages : public Library {
protected:
    // The names go in far from their sorted order, the numbered ones backwards, so a page that
    // follows insertion order is noticed. The position in the list becomes the path, and every
    // third row, from 0 to 24, is done: 9 done and 16 open.
    void SetUp() override {
        Library::SetUp();
        std::vector<std::string> inserted{"zebra.jpg", "Écran.jpg"};
        for (int i = 19; i >= 0; --i) inserted.push_back("img_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
        for (const char* name : {"b.jpg", "a.jpg", "A.jpg"}) inserted.push_back(name);
        for (std::size_t i = 0; i < inserted.size(); ++i)
            insert_path(inserted[i], "/lib/" + std::to_string(i), i % 3 == 0 ? 1 : 0);  // 9 done
        ordered = {"a.jpg", "A.jpg", "b.jpg"};
        for (int i = 0; i < 20; ++i) ordered.push_back("img_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
        ordered.push_back("zebra.jpg");
        ordered.push_back("Écran.jpg");
    }
    // Cuts the expected page from the sorted names. Both ends are clamped to the list, so
    // slice(20, 10) gives the last five names.
    std::vector<std::string> slice(std::size_t from, std::size_t n) const {
        from = std::min(from, ordered.size());
        return {ordered.begin() + from, ordered.begin() + std::min(ordered.size(), from + n)};
    }
    std::vector<std::string> ordered;
};

TEST_F(LibraryPages, PagesFollowTheListOrder) {
    // The offset is (page - 1) * pagesize and must be worked out in 64 bits. Page 214748366 of
    // size 10 starts at 2147483650, just above the 32-bit limit; a wrapped, negative offset would
    // count as 0 and bring back the first page. A negative size lifts the upper bound but keeps
    // the offset, so INT_MIN for both still skips all rows.
    const std::tuple<std::int32_t, std::int32_t, std::vector<std::string>> cases[] = {
        {1, 10, slice(0, 10)},
        {2, 10, slice(10, 10)},
        {3, 10, slice(20, 10)},
        {4, 10, {}},
        {0, 10, slice(0, 10)},           // offset -10 counts as 0
        {-3, 10, slice(0, 10)},
        {1, 0, {}},                      // LIMIT 0
        {1, -1, ordered},                // no upper bound
        {3, -5, ordered},                // negative offset counts as 0
        {214748366, 10, {}},             // beyond the 32-bit range of the offset
        {INT_MAX, INT_MAX, {}},
        {INT_MIN, INT_MAX, ordered},
        {INT_MIN, INT_MIN, {}},          // a huge positive offset
    };
    for (const auto& [page, pagesize, names] : cases)
        EXPECT_EQ(page_names(page, 2, pagesize), names) << "page " << page << " size " << pagesize;
}

// The page is read in two steps (ids first); the plain one-statement query
// is the reference for which rows come, in which order.
TEST_F(LibraryPages, PagesEqualThePlainSortedQuery) {
    // The parameters must be added in the order of the question marks: the filter if there is one,
    // then the limit, then the offset. The page is widened before the multiplication so that the
    // product cannot overflow.
    auto plain_ids = [](std::int32_t page, std::int32_t isdone, std::int32_t pagesize) {
        const bool filtered = isdone == 0 || isdone == 1;
        std::vector<lexin::SqlParam> params;
        if (filtered) params.emplace_back(std::int64_t{isdone});
        params.emplace_back(std::int64_t{pagesize});
        params.emplace_back((std::int64_t{page} - 1) * pagesize);
        return with_database([&](const DbHandle& db) {
            return db.with_connection([&](sqlite3* c) {
                auto statement = lexin::prepare_bound(
                    c,
                    filtered ? "SELECT * FROM files WHERE isdone = ? ORDER BY LOWER(file) ASC, id ASC LIMIT ? OFFSET ?"
                             : "SELECT * FROM files ORDER BY LOWER(file) ASC, id ASC LIMIT ? OFFSET ?",
                    params);
                // Column 0 of the table is the id, which is enough to compare both the choice of
                // rows and their order.
                return statement->collect([](const lexin::Statement& row) { return row.column_i64(0); });
            });
        });
    };
    // The values sit around the edges of 25 rows: page 9 of size 3 starts at row 24 and holds the
    // last one, page 26 of size 1 lies just past the end, and sizes -1 and 0 mean no limit and no
    // rows.
    for (std::int32_t isdone : {0, 1, 2})
        for (std::int32_t pagesize : {-1, 0, 1, 3, 7, 10, 30})
            for (std::int32_t page : {-1, 0, 1, 2, 3, 4, 9, 26}) {
                auto rows = with_database(
                    [&](const DbHandle& db) { return lexin::load_from_sqlite(db, page, isdone, pagesize); });
                ASSERT_TRUE(rows);
                std::vector<std::int64_t> ids;
                for (const FileRecord& r : *rows) ids.push_back(r.id);
                EXPECT_EQ(ids, plain_ids(page, isdone, pagesize).value())
                    << "page " << page << " isdone " << isdone << " size " << pagesize;
            }
}

TEST_F(LibraryPages, PageCountsRoundUp) {
    // The quotient is rounded up over the filtered rows: 25 rows at 24 a page need 2 pages, the 16
    // open ones at 10 need 2, and the 9 done ones at 9 fill exactly 1.
    const std::tuple<std::int32_t, std::int32_t, std::int64_t> cases[] = {
        {2, 10, 3}, {-1, 10, 3}, {5, 25, 1}, {2, 24, 2}, {2, 1, 25}, {1, 10, 1}, {0, 10, 2}, {1, 9, 1}, {0, 16, 1},
    };
    for (const auto& [isdone, pagesize, pages] : cases) {
        auto got = with_database([&](const DbHandle& db) { return lexin::count_pages(db, isdone, pagesize); });
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, std::vector<std::int64_t>{pages}) << isdone << " " << pagesize;
    }
    // Division by zero yields NULL in SQLite, so a page size of 0 surfaces as a column type error
    // instead of a count.
    auto zero = with_database([](const DbHandle& db) { return lexin::count_pages(db, 2, 0); });
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error(), "Invalid column type Null at index: 0, name: pagenumber");
}

TEST_F(LibraryPages, DoneFilterSplitsTheRows) {
    // Values other than 0 and 1 switch the filter off, even negative ones.
    for (std::int32_t all : {2, 5, -1, INT_MIN}) EXPECT_EQ(count(all), 25);
    EXPECT_EQ(count(1), 9);
    EXPECT_EQ(count(0), 16);
    auto done = page_names(1, 1, 100);
    auto open = page_names(1, 0, 100);
    EXPECT_EQ(done.size(), 9u);
    EXPECT_EQ(open.size(), 16u);
    EXPECT_EQ(done.front(), "A.jpg");  // inserted 25th: done
    EXPECT_EQ(open.front(), "a.jpg");
}

TEST_F(LibraryPages, SelectionTicksOneOrAll) {
    auto selected = [] {
        return with_database([](const DbHandle& db) { return lexin::count_selected_files(db); }).value_or(-1);
    };
    auto select_all = [](std::int32_t isselected, std::int32_t isdone) {
        ASSERT_TRUE(with_database([&](const DbHandle& db) { return lexin::select_all(db, isselected, isdone); }));
    };
    // The second argument limits which rows are touched. From 25 selected, clearing the 9 done
    // rows leaves 16, clearing the open ones leaves none, and ticking the done ones gives 9 again.
    select_all(1, 2);
    EXPECT_EQ(selected(), 25);
    select_all(0, 1);
    EXPECT_EQ(selected(), 16);
    select_all(0, 0);
    EXPECT_EQ(selected(), 0);
    select_all(1, 1);
    EXPECT_EQ(selected(), 9);
    // A filter of -7 means all rows, which clears the selection for the single ticks below.
    select_all(0, -7);
    auto single = [](const std::string& path, std::int32_t isselected) {
        ASSERT_TRUE(with_database([&](const DbHandle& db) { return lexin::select_single(db, path, isselected); }));
    };
    single("/lib/3", 1);
    single("/lib/4", 2);  // stored, but not "selected"
    // An unknown path changes no row and still counts as success, so the final count stays at 1.
    single("/lib/none", 1);
    EXPECT_EQ(row("/lib/4")["isselected"], 2);
    EXPECT_EQ(selected(), 1);
    auto paths = with_database(lexin::selected_file_paths);
    // The list of paths uses the same test as the count: the row holding 2 is missing from both.
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths, std::vector<std::string>{"/lib/3"});
}

TEST_F(Library, ConcurrentWritersAreServedOneAtATime) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t)
        writers.emplace_back([t] {
            // The paths carry the thread and the round, so no insert replaces another and 6 times
            // 40 rows must remain.
            for (int i = 0; i < 40; ++i) insert_path("f.jpg", "/w/" + std::to_string(t) + "/" + std::to_string(i));
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(count(2), 240);
    // The page size exceeds the 240 rows, so a single page brings all of them.
    auto rows = with_database([](const DbHandle& db) { return lexin::load_from_sqlite(db, 1, 2, 1000); });
    ASSERT_TRUE(rows);
    std::set<std::int64_t> ids;
    for (const FileRecord& r : *rows) ids.insert(r.id);
    EXPECT_EQ(ids.size(), 240u);
    // 240 different ids with 240 as the largest mean that the ids run from 1 without a gap: no
    // insert was lost and no id given twice.
    EXPECT_EQ(*ids.rbegin(), 240);
}

}  // namespace
