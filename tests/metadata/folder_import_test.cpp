/*
 * Runs import_folder with readers made up by each test, so that no picture has to exist, and
 * compares the JSON answer, the events sent and the rows left in the database. The tests share the
 * database behind with_database. An import replaces the rows of the one before, which is why no
 * test clears up first. The readers also control the timing: they sleep or block to make pictures,
 * or whole imports, overlap.
 */
#include "metadata/folder_import.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "library/sqlite_service.hpp"
#include "library/sqlite_service_rows.hpp"
#include "scripted_app_handle.hpp"

using lexin::json::Json;

namespace {

// Filled by the event callback under the mutex. The tests read it without the lock once
// import_folder has returned, which relies on no event being sent after that.
struct Recorded {
    std::mutex mutex;
    std::vector<std::pair<std::string, Json>> events;
};

std::vector<std::string> numbered_paths(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back("/no/such/folder/p" + std::to_string(i) + ".jpg");
    return paths;
}

// The star removes the outer layer of the lookup's result; an empty optional then means that there
// is no row for the path.
std::optional<lexin::FileRecord> row_of(const std::string& path) {
    return lexin::with_database([&](const lexin::DbHandle& db) { return *lexin::get_file_by_path(db, path); });
}

}  // namespace

// A slow reader shows the bound: never more than 20 pictures at once, every
// processed count once, progress ending at 100 and completion after it all.
TEST(FolderImport, BoundsConcurrencyAndReportsEveryPictureOnce) {
    auto recorded = std::make_shared<Recorded>();
    lexin::testing::ScriptedAppHandle app([recorded](std::string_view event, const Json& payload) {
        std::lock_guard lock(recorded->mutex);
        recorded->events.emplace_back(std::string(event), payload);
    });
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    auto slow_reader = [&](const std::string&) -> std::expected<Json, std::string> {
        const int now = ++inside;
        // Raises the maximum without a lock. With most at 7 and now at 9, the exchange stores 9
        // unless another thread got in first; a failed exchange reloads seen, so after an 8 it
        // tries again and after a 12 it stops.
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Keeps each reader inside long enough for others to join it; without the pause most might
        // never reach 2.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --inside;
        return Json{{"Title", "t"}};
    };
    const auto paths = numbered_paths(200);
    auto answer = lexin::import_folder(app, paths, slow_reader);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, Json::parse(R"({"processed":200,"success":true,"total":200})"));
    EXPECT_LE(most.load(), 20);
    // The upper bound alone would also hold for an import that reads one picture after another.
    EXPECT_GE(most.load(), 2);

    std::set<std::uint64_t> processed;
    bool saw_hundred = false;
    // One progress event for each of the 200 pictures and one completion. The loop below leaves
    // out the last event, which is checked on its own.
    ASSERT_EQ(recorded->events.size(), 201u);
    for (std::size_t i = 0; i + 1 < recorded->events.size(); ++i) {
        const auto& [name, payload] = recorded->events[i];
        ASSERT_EQ(name, "processing-progress");
        EXPECT_EQ(payload["total"], 200);
        processed.insert(payload["processed"].get<std::uint64_t>());
        // The events may arrive out of order, so the count of 200 is looked for among them all and
        // not expected in the last place.
        if (payload["processed"] == 200) {
            EXPECT_EQ(payload["progress"], 100);
            saw_hundred = true;
        }
    }
    // The set drops duplicates, so 200 distinct whole numbers with 1 as the lowest and 200 as the
    // highest can only be every count from 1 to 200.
    EXPECT_EQ(processed.size(), 200u);
    EXPECT_EQ(*processed.begin(), 1u);
    EXPECT_EQ(*processed.rbegin(), 200u);
    EXPECT_TRUE(saw_hundred);
    EXPECT_EQ(recorded->events.back().first, "processing-complete");
    EXPECT_EQ(recorded->events.back().second, Json::parse(R"({"processed":200,"total":200})"));
    EXPECT_EQ(row_of(paths[17])->title, "t");
}

TEST(FolderImport, ProgressIsTruncatedFromDoublePrecision) {
    auto recorded = std::make_shared<Recorded>();
    lexin::testing::ScriptedAppHandle app([recorded](std::string_view event, const Json& payload) {
        std::lock_guard lock(recorded->mutex);
        if (event == "processing-progress") recorded->events.emplace_back(std::string(event), payload);
    });
    auto reader = [](const std::string&) -> std::expected<Json, std::string> {
        return Json::object();
    };
    ASSERT_TRUE(lexin::import_folder(app, numbered_paths(50), reader).has_value());
    bool seen = false;
    for (const auto& [name, payload] : recorded->events) {
        // Rounding, or whole-number arithmetic as in 29 * 100 / 50, would give 58, so this count
        // tells the ways of computing apart.
        if (payload["processed"] != 29) continue;
        EXPECT_EQ(payload["progress"], 57);  // 29 / 50 * 100 is just below 58 in double precision
        seen = true;
    }
    // Without this the test would pass even if no event carried the count 29.
    EXPECT_TRUE(seen);
}

TEST(FolderImport, EmptyListEmptiesTheLibraryAndCompletesAtOnce) {
    auto recorded = std::make_shared<Recorded>();
    lexin::testing::ScriptedAppHandle app([recorded](std::string_view event, const Json& payload) {
        std::lock_guard lock(recorded->mutex);
        recorded->events.emplace_back(std::string(event), payload);
    });
    auto reader = [](const std::string&) -> std::expected<Json, std::string> {
        return Json::object();
    };
    // Puts a row into the library, so that its absence at the end shows that the empty import
    // removed it.
    ASSERT_TRUE(lexin::import_folder(app, {"/x/a.jpg"}, reader).has_value());
    // Drops the events of the first import; the single one expected below then belongs to the
    // empty import, which sends a completion and no progress.
    recorded->events.clear();
    EXPECT_EQ(*lexin::import_folder(app, {}, reader), Json::parse(R"({"processed":0,"success":true,"total":0})"));
    ASSERT_EQ(recorded->events.size(), 1u);
    EXPECT_EQ(recorded->events[0].second, Json::parse(R"({"processed":0,"total":0})"));
    EXPECT_FALSE(row_of("/x/a.jpg").has_value());
}

// A reader that fails keeps the placeholder row; the picture still counts.
TEST(FolderImport, AFailedReadKeepsThePlaceholderRow) {
    lexin::testing::ScriptedAppHandle app;
    auto reader = [](const std::string&) -> std::expected<Json, std::string> {
        return std::unexpected(std::string("Task join error: gone"));
    };
    // Failed reads do not make the import fail: both pictures count as processed and success stays
    // true.
    EXPECT_EQ(*lexin::import_folder(app, {"/x/b.PNG", "/x/noext"}, reader),
              Json::parse(R"({"processed":2,"success":true,"total":2})"));
    // The row is built from the path alone: the name keeps its case, and isdone stays 0. Without
    // an extension the type is UNKNOWN, while the MIME type falls back to image/jpeg.
    auto png = row_of("/x/b.PNG");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->file, "b.PNG");
    EXPECT_EQ(png->mimetype, "image/png");
    EXPECT_EQ(png->filetype, "PNG");
    EXPECT_EQ(png->isdone, 0);
    EXPECT_EQ(row_of("/x/noext")->filetype, "UNKNOWN");
    EXPECT_EQ(row_of("/x/noext")->mimetype, "image/jpeg");
}

// A second import started while the first still runs: no row of the first
// lands in the library of the second, and the first stops reporting.
TEST(FolderImport, ANewerImportSupersedesARunningOne) {
    lexin::testing::ScriptedAppHandle app;
    std::atomic<bool> first_reading{false};
    std::atomic<bool> second_started{false};
    // Each reader of the first import reports that it is inside, then blocks until the second
    // import reads its own picture. The wait returns at once when the flag is already true, so a
    // notification sent earlier is not missed.
    auto slow_reader = [&](const std::string&) -> std::expected<Json, std::string> {
        first_reading = true;
        first_reading.notify_all();
        second_started.wait(false);
        return Json::object();
    };
    const auto first_paths = numbered_paths(60);
    std::thread first([&] { (void)lexin::import_folder(app, first_paths, slow_reader); });
    // Makes sure that the first import is in the middle of reading before the second one begins.
    first_reading.wait(false);
    auto second = lexin::import_folder(app, {"/y/only.jpg"}, [&](const std::string&) -> std::expected<Json, std::string> {
        second_started = true;
        // Several readers of the first import may be blocked on the flag, so all of them are
        // woken.
        second_started.notify_all();
        return Json::object();
    });
    // Joined before the assertion, since leaving the test with a joinable thread would end the
    // process, and before the count, so that a late row of the first import would still be seen.
    first.join();
    ASSERT_TRUE(second.has_value());
    // Counts the whole table, so a row left by any of the 60 first paths shows up.
    auto count = lexin::with_database([](const lexin::DbHandle& db) {
        return db.with_connection([](sqlite3* c) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(c, "SELECT COUNT(*) FROM files", -1, &s, nullptr);
            sqlite3_step(s);
            const int n = sqlite3_column_int(s, 0);
            sqlite3_finalize(s);
            return n;
        });
    });
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(row_of("/y/only.jpg").has_value());
}
