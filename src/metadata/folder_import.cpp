#include "metadata/folder_import.hpp"

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>

#include "library/progress_payload.hpp"
#include "library/sqlite_service.hpp"
#include "library/sqlite_service_rows.hpp"
#include "metadata/picture_row.hpp"
#include "runtime/log.hpp"
#include "runtime/serial_queue.hpp"
#include "runtime/thread_pool.hpp"

namespace lexin {

namespace {

// How many pictures are read at once, at most.
constexpr std::size_t import_tasks = 20;

// The newest import run. A run that is no longer the newest inserts nothing
// and emits nothing more, so a folder opened while another is still being
// imported never receives rows of the earlier folder. Changed and compared
// under the database lock.
std::atomic<std::uint64_t> newest_run{0};

struct ImportRun {
    ImportRun(std::uint64_t run_id, const std::vector<std::string>& run_paths, AppHandle& handle,
              const MetadataReader& reader)
        : id(run_id), paths(run_paths), total(run_paths.size()), app(handle), read(reader) {}

    const std::uint64_t id;
    const std::vector<std::string>& paths;
    const std::uint64_t total;
    std::atomic<std::size_t> next_path{0};    // the first path no task has taken yet
    std::atomic<std::uint64_t> processed{0};  // progress count: every picture whose work ended
    std::atomic<std::uint64_t> succeeded{0};  // pictures whose work ended without an error text
    runtime::SerialQueue writes;              // the rows and announcements, in order
    AppHandle& app;
    const MetadataReader& read;

    bool superseded() const { return newest_run.load() != id; }
};

// Inserts the row unless a newer run has emptied the library meanwhile.
std::expected<void, std::string> insert_for_run(const ImportRun& run, NewFileRecord row) {
    return with_database([&](const DbHandle& db) -> std::expected<void, std::string> {
        if (run.superseded()) return std::unexpected(std::string("import superseded by a newer one"));
        auto inserted = insert_file(db, std::move(row));
        if (!inserted) return std::unexpected(inserted.error());
        return {};
    });
}

// Counts a picture whose work has ended and announces it.
void finish_picture(ImportRun& run, const std::expected<void, std::string>& result) {
    if (result) run.succeeded.fetch_add(1);
    const std::uint64_t processed = run.processed.fetch_add(1) + 1;
    if (run.superseded()) return;
    run.app.emit("processing-progress", progress_payload(processed, run.total));
}

// A picture's rows go through the run's writer in the order they are handed
// in: the placeholder row at once, the full row once the metadata is read.
// The writer counts and announces the picture after its last row, so the
// reading task never waits for the database and goes on to its next picture.
void import_file_worker(ImportRun& run, const std::string& path) {
    if (run.superseded()) return;
    auto placeholder_failure = std::make_shared<std::optional<std::string>>();
    run.writes.run([&run, row = placeholder_row(path), placeholder_failure]() mutable {
        if (auto placed = insert_for_run(run, std::move(row)); !placed) *placeholder_failure = placed.error();
    });

    std::optional<NewFileRecord> full;
    {
        const log::LineBatch trace;
        log::debug("About to call read_metadata_from_file for: " + path);
        auto tags = run.read(path);
        log::debug("read_metadata_from_file returned");
        static const json::Json no_members = json::Json::object();
        // A failed read keeps the placeholder row as the picture's row.
        if (tags) full = row_from_tags(path, tags->is_object() ? *tags : no_members);
    }

    run.writes.run([&run, full = std::move(full), placeholder_failure]() mutable {
        std::expected<void, std::string> result;
        if (*placeholder_failure) result = std::unexpected(**placeholder_failure);
        else if (full) result = insert_for_run(run, std::move(*full));
        finish_picture(run, result);
    });
}

}  // namespace

std::expected<json::Json, std::string> import_folder(AppHandle& app, const std::vector<std::string>& paths,
                                                     const MetadataReader& read) {
    auto started = with_database([](const DbHandle& db) -> std::expected<std::uint64_t, std::string> {
        const std::uint64_t id = newest_run.fetch_add(1) + 1;
        if (auto dropped = drop_table(db); !dropped) return std::unexpected(dropped.error());
        return id;
    });
    if (!started) return std::unexpected(started.error());

    auto run = std::make_shared<ImportRun>(*started, paths, app, read);
    // Each task imports path after path, taking the next one in list order,
    // so pictures start first come first served and a folder of thousands
    // costs no hand-off per picture. The tasks run on the blocking pool,
    // where the metadata reads belong, so a read needs no further thread. A
    // task that writes goes on until nothing is left to write, so once every
    // task has ended, every picture is written and announced.
    const std::size_t tasks = std::min(import_tasks, paths.size());
    auto all_ended = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(tasks));
    for (std::size_t i = 0; i < tasks; ++i) {
        runtime::blocking_pool().post([run, all_ended] {
            for (std::size_t next; (next = run->next_path.fetch_add(1)) < run->paths.size();) {
                try {
                    import_file_worker(*run, run->paths[next]);
                } catch (...) {
                    // Ended abnormally: not counted in the completion's processed count.
                }
            }
            all_ended->count_down();
        });
    }
    all_ended->wait();

    const std::uint64_t processed = run->succeeded.load();
    if (!run->superseded())
        app.emit("processing-complete", completion_payload(processed, run->total));
    return json::Json{{"processed", processed}, {"success", true}, {"total", run->total}};
}

}  // namespace lexin
