// The library table at the size of a large folder: 10,000 rows, a third of
// them finished, names in mixed case and in no particular order.
#include <benchmark/benchmark.h>

#include <random>

#include "commands/command_table.hpp"
#include "json/json_text.hpp"
#include "library/sqlite_service.hpp"
#include "library/sqlite_service_listing.hpp"
#include "library/sqlite_service_rows.hpp"
#include "scripted_app_handle.hpp"

namespace {

using lexin::DbHandle;
using lexin::with_database;

constexpr int row_count = 10000;

// Fills the table once per process, however many benchmarks call it. They all share these rows, so
// a change one of them makes, such as a selection, is still there for the next.
void fill_library() {
    static const bool filled = [] {
        with_database(lexin::drop_table).value();
        // The fixed seed gives the same sequence on each run, so results from different runs
        // concern the same names.
        std::mt19937 random(7);
        for (int i = 0; i < row_count; ++i) {
            const std::string name = (random() % 2 ? "IMG_" : "img_") + std::to_string(random() % 100000) + ".jpg";
            // Random names can repeat among 10,000 rows; the index in the folder part keeps each
            // path unique.
            lexin::NewFileRecord record{.file = name, .filepath = "/photos/" + std::to_string(i) + "/" + name};
            record.imagewidth = 6000;
            record.imageheight = 4000;
            record.mimetype = "image/jpeg";
            record.filetype = "JPG";
            record.keywords = std::vector<std::string>(40, "keyword");
            record.title = "A title of some sixty characters, as generated titles are";
            record.description = "A description of a picture, a little longer than its title, as descriptions are.";
            // Rows 0, 3, 6 up to 9999 are finished, which makes 3,334 of them.
            record.isdone = i % 3 == 0 ? 1 : 0;
            with_database([&](const DbHandle& db) { return lexin::insert_file(db, std::move(record)); }).value();
        }
        return true;
    }();
    (void)filled;
}

// The whole command as the page calls it: lock, query, row objects, reply text.
std::string call(const char* name, lexin::json::Json args) {
    static lexin::testing::ScriptedAppHandle app;
    lexin::CommandArgs command_args(name, std::move(args));
    lexin::CommandContext context{command_args, app};
    // The command is looked up by name as part of each timed call, and at() throws when the table
    // has no such name.
    auto reply = lexin::command_table().at(name)(context);
    return lexin::json::to_text(reply.value());
}

// Arguments: page, isdone (2 lists every row, 1 the finished third).
void BM_LoadPageOf100(benchmark::State& state) {
    fill_library();
    const auto page = static_cast<std::int32_t>(state.range(0));
    const auto isdone = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(call("load_from_sqlite", {{"page", page}, {"isdone", isdone}, {"pagesize", 100}}));
}
// With pages counted from 1, these are the first, middle and last page of all 10,000 rows, then
// the last page of the finished ones: 3,334 rows fill 33 pages and leave 34 rows for page 34.
BENCHMARK(BM_LoadPageOf100)->Args({1, 2})->Args({50, 2})->Args({100, 2})->Args({34, 1})->Unit(benchmark::kMillisecond);

// Reads the same page as the {50, 2} case above but skips the command and the reply text, so the
// gap between the two is what those add to the query.
void BM_LoadPageOf100QueryOnly(benchmark::State& state) {
    fill_library();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            with_database([](const DbHandle& db) { return lexin::load_from_sqlite(db, 50, 2, 100); }).value());
}
BENCHMARK(BM_LoadPageOf100QueryOnly)->Unit(benchmark::kMillisecond);

void BM_CountByPage(benchmark::State& state) {
    fill_library();
    for (auto _ : state) benchmark::DoNotOptimize(call("get_count_by_page", {{"isdone", 1}, {"pagesize", 100}}));
}
BENCHMARK(BM_CountByPage)->Unit(benchmark::kMicrosecond);

void BM_FilesNumberByConditions(benchmark::State& state) {
    fill_library();
    for (auto _ : state) benchmark::DoNotOptimize(call("get_files_number_by_conditions", {{"isdone", 0}}));
}
BENCHMARK(BM_FilesNumberByConditions)->Unit(benchmark::kMicrosecond);

// Registered ahead of BM_SelectAll, so in the usual order it counts before any benchmark here has
// changed the selection.
void BM_SelectedFilesNumber(benchmark::State& state) {
    fill_library();
    for (auto _ : state) benchmark::DoNotOptimize(call("get_selected_files_number", lexin::json::Json::object()));
}
BENCHMARK(BM_SelectedFilesNumber)->Unit(benchmark::kMicrosecond);

void BM_SelectAll(benchmark::State& state) {
    fill_library();
    std::int32_t tick = 0;
    for (auto _ : state) {
        tick ^= 1;  // every round changes every row
        benchmark::DoNotOptimize(call("select_all_update", {{"isselected", tick}, {"isdone", 2}}));
    }
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);

void BM_SelectedFilePathsOfAll(benchmark::State& state) {
    fill_library();
    // BM_SelectAll leaves the rows selected or not depending on whether its last round was odd or
    // even, so the selection is set here, outside the timed loop.
    call("select_all_update", {{"isselected", 1}, {"isdone", 2}});
    for (auto _ : state) benchmark::DoNotOptimize(call("get_selected_file_paths", lexin::json::Json::object()));
}
BENCHMARK(BM_SelectedFilePathsOfAll)->Unit(benchmark::kMillisecond);

}  // namespace

// The two inserts the folder import makes per picture, each under the
// database lock: the placeholder row, then the full row that replaces it.
// Runs last, on a table of its own, since it empties the library.
void BM_ImportInsertsOfOnePicture(benchmark::State& state) {
    // The static flag in fill_library stays true after this drop, so a benchmark that ran later
    // would find its rows gone and not refill them. Dropping on entry also lets the picture
    // numbers start at 0 again without meeting old rows.
    with_database(lexin::drop_table).value();
    std::int64_t picture = 0;
    for (auto _ : state) {
        const std::string name = "IMG_" + std::to_string(picture++) + ".jpg";
        lexin::NewFileRecord placeholder{.file = name, .filepath = "/photos/folder/" + name};
        placeholder.mimetype = "image/jpeg";
        placeholder.filetype = "JPG";
        // Copied before the loop below moves the placeholder away. Both records keep the same
        // path, which ties the second insert to the first.
        lexin::NewFileRecord full = placeholder;
        full.keywords = std::vector<std::string>(40, "keyword");
        full.title = "A title of some sixty characters, as generated titles are";
        full.description = "A description of a picture, a little longer than its title, as descriptions are.";
        full.imagewidth = 6000;
        full.imageheight = 4000;
        full.isdone = 1;
        // The order matters, placeholder first. Each record gets its own with_database call, so
        // the lock is taken twice per picture, and both are left moved-from until the next round
        // builds new ones.
        for (auto* record : {&placeholder, &full})
            with_database([&](const DbHandle& db) { return lexin::insert_file(db, std::move(*record)); }).value();
    }
}
// A fixed count makes the table grow from empty through the same 5,000 pictures in each run, so
// the average does not shift with the length of the run.
BENCHMARK(BM_ImportInsertsOfOnePicture)->Iterations(5000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
