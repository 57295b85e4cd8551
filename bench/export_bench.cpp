// 10,000 export rows through each stage of an export: the rows read from the
// library and answered as JSON text, the CSV text alone, the CSV file and the
// XLSX file (both written through a side file).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "commands/export_commands.hpp"
#include "export/export_csv.hpp"
#include "export/export_sheet.hpp"
#include "export/export_xlsx.hpp"
#include "library/sqlite_service_rows.hpp"
#include "ordavine/replace_file.hpp"
#include "scripted_app_handle.hpp"

namespace fs = std::filesystem;
using lexin::json::Json;

namespace {

// Shared by the library rows, the in-memory rows, the reply check and the items counters, so the
// stages stay comparable row for row.
constexpr int row_count = 10000;

// Rows shaped like an agency layout the page builds: texts, a joined keyword
// list with commas (quoted in CSV), a number and a flag.
std::vector<Json> page_rows() {
    std::vector<Json> rows;
    rows.reserve(row_count);
    for (int i = 0; i < row_count; ++i) {
        const std::string n = std::to_string(i);
        // Only the number in the file name and title differs between rows; the rest is the same
        // text, so every row costs nearly the same.
        rows.push_back(Json{{"Filename", "IMG_" + n + ".jpg"},
                            {"Title", "A red fox crossing a snowy meadow at dawn, number " + n},
                            {"Description", "Wildlife photograph of a red fox in winter light near the forest edge"},
                            {"Keywords", "fox,red fox,wildlife,winter,snow,meadow,dawn,animal,nature,mammal,"
                                         "forest,cold,outdoor,wild,predator,fur,season,landscape,morning,light"},
                            {"Categories", "Animals"},
                            {"Editorial", false},
                            {"Width", 6000}});
    }
    return rows;
}

// The process id keeps parallel runs apart. Creating a folder that already exists is no error, so
// each file benchmark can call this afresh after an earlier one has removed the folder.
fs::path bench_dir() {
    fs::path dir = fs::temp_directory_path() / ("export_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// Fills the process-wide library with `row_count` finished normal rows.
void fill_library() {
    // All inserts run inside one with_database call, on the same handle.
    lexin::with_database([](const lexin::DbHandle& db) {
        for (int i = 0; i < row_count; ++i) {
            const std::string n = std::to_string(i);
            auto added = lexin::insert_file(
                db, lexin::NewFileRecord{
                        .file = "IMG_" + n + ".jpg",
                        .filepath = "/photos/winter/IMG_" + n + ".jpg",
                        .imagewidth = 6000,
                        .imageheight = 4000,
                        .mimetype = "image/jpeg",
                        .filetype = "jpg",
                        .keywords = std::vector<std::string>{"fox", "red fox", "wildlife", "winter", "snow", "meadow",
                                                             "dawn", "animal", "nature", "mammal", "forest", "cold",
                                                             "outdoor", "wild", "predator", "fur", "season",
                                                             "landscape", "morning", "light"},
                        .title = "A red fox crossing a snowy meadow at dawn, number " + n,
                        .description = "Wildlife photograph of a red fox in winter light near the forest edge",
                        .usercomment = R"({"method":0,"model":"m","keywords":"fox,snow","title":"t"})",
                        .iskeywords = 1,
                        .isgetty = 0,
                        .isdone = 1});
            // A partly filled library would make the timings meaningless, so the process stops at
            // once.
            if (!added) std::abort();
        }
    });
}

// The command's whole work and the reply text the page receives.
void get_filedata_to_export(benchmark::State& state) {
    // The benchmark library may call this function several times while it looks for an iteration
    // count; the static initialiser fills the table on the first call only. The comma expression
    // is there to give the void call a value.
    static const bool filled = (fill_library(), true);
    (void)filled;
    lexin::testing::ScriptedAppHandle app;
    const lexin::CommandArgs args("get_filedata_to_export", Json{{"method", 0}});
    for (auto _ : state) {
        lexin::CommandContext call{args, app};
        auto reply = lexin::get_filedata_to_export_command(call);
        // The row count is checked on every pass, so an empty or short reply cannot pass for a
        // fast one. Turning the reply into text happens inside the loop and is part of the
        // measured time.
        if (!reply || reply->size() != row_count) state.SkipWithError("wrong answer");
        else benchmark::DoNotOptimize(lexin::json::to_text(*reply));
    }
    // Gives rows per second rather than passes per second: a pass of 20 ms would show as 500,000
    // items per second.
    state.SetItemsProcessed(state.iterations() * row_count);
}

// The rows are built before the loop, so only the formatting is timed. Set against csv_file, which
// formats the same rows, the difference is the cost of writing the file.
void csv_text_only(benchmark::State& state) {
    const auto rows = page_rows();
    for (auto _ : state) benchmark::DoNotOptimize(lexin::csv_text(rows));
    state.SetItemsProcessed(state.iterations() * row_count);
}

void csv_file(benchmark::State& state) {
    const auto rows = page_rows();
    const fs::path target = bench_dir() / "rows.csv";
    for (auto _ : state) {
        // The text is made anew on each pass, so this time includes everything csv_text_only
        // measures.
        if (auto written = ordavine::replace_file(target.native(), lexin::csv_text(rows)); !written)
            state.SkipWithError(written.error().text().c_str());
    }
    // Every pass replaces the same target, so this is the size of one file and not a sum. It must
    // be read before the folder is removed below.
    state.counters["bytes"] = static_cast<double>(fs::file_size(target));
    state.SetItemsProcessed(state.iterations() * row_count);
    fs::remove_all(target.parent_path());
}

void xlsx_file(benchmark::State& state) {
    const auto rows = page_rows();
    const fs::path target = bench_dir() / "rows.xlsx";
    for (auto _ : state) {
        // The header is derived from the first row on every pass and is timed too; front() relies
        // on row_count being above zero.
        if (auto written = lexin::write_xlsx(target, lexin::header_of(rows.front()), rows); !written)
            state.SkipWithError(written.error().c_str());
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(target));
    state.SetItemsProcessed(state.iterations() * row_count);
    fs::remove_all(target.parent_path());
}

}  // namespace

BENCHMARK(get_filedata_to_export)->Unit(benchmark::kMillisecond);
BENCHMARK(csv_text_only)->Unit(benchmark::kMillisecond);
BENCHMARK(csv_file)->Unit(benchmark::kMillisecond);
BENCHMARK(xlsx_file)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
