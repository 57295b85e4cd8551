#include "metadata/folder_import.hpp"

#include <algorithm>
#include <atomic>
#include <latch>
#include <limits>
#include <memory>

#include "json/typed_values.hpp"
#include "library/progress_payload.hpp"
#include "library/sqlite_service.hpp"
#include "library/sqlite_service_rows.hpp"
#include "metadata/ordavine_bridge.hpp"
#include "metadata/path_type.hpp"
#include "ordavine/formats.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/log.hpp"
#include "runtime/path_text.hpp"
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

// The 32-bit flag stored for a record member, when it is a 64-bit integer.
std::optional<std::int64_t> integer_member(const json::Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return it->get<std::int64_t>();
}

std::int32_t as_flag(std::optional<std::int64_t> value, std::int32_t fallback) {
    return value ? static_cast<std::int32_t>(*value) : fallback;
}

// "Some(\"first 20 bytes\")" or "None", cut back to a whole character.
std::string comment_preview(const std::optional<std::string>& comment) {
    if (!comment) return "None";
    return "Some(" + json::to_text(json::Json(std::string(ordavine::utf8_prefix(*comment, 20)))) + ")";
}

std::string first_characters(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

// A text holding a decimal integer (optional sign) within the 32-bit range.
std::optional<std::int32_t> dimension(const json::Json& tags, const char* key) {
    auto it = tags.find(key);
    if (it == tags.end() || !it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
        value = value * 10 + (text[k] - '0');
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (text[0] == '-') value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The row fields worked out from the path alone.
NewFileRecord placeholder_row(const std::string& path) {
    NewFileRecord row;
    const auto name = file_name(path);
    row.file = name ? std::string(*name) : std::string();
    row.filepath = path;
    PathType type = type_of_path(path);
    row.mimetype = type.format == ordavine::ImageFormat::Png ? "image/png" : "image/jpeg";
    row.filetype = std::move(type.file_type);
    row.iskeywords = 1;
    row.enorcn = 0;
    row.isgetty = 0;
    row.isdone = 0;
    row.isselected = 0;
    return row;
}

// Fills the flags from the stored generation record, when it is one of ours.
void apply_stored_record(NewFileRecord& row, const std::optional<std::string>& comment) {
    if (!comment) {
        log::debug("usercomment is None");
        return;
    }
    log::debug("usercomment content length: " + std::to_string(comment->size()));
    log::debug("usercomment first 50 chars: " + first_characters(*comment, 50));
    auto read = json::read_json_text(*comment);
    if (!read) {
        log::debug("usercomment JSON parse FAILED: " + read.error().text());
        return;
    }
    const json::Json record = std::move(*read);
    log::debug("usercomment JSON parsed successfully");
    const auto marker = record.is_object() ? record.find("lexinharbour") : record.end();
    if (!record.is_object() || marker == record.end() || !marker->is_string()) {
        log::debug("lexinharbour field NOT found in JSON");
        return;
    }
    log::debug("lexinharbour field found: " + marker->get<std::string>());
    if (!is_marker_key(marker->get_ref<const std::string&>())) return;
    row.isdone = 1;
    row.iskeywords = as_flag(integer_member(record, "iskeywords"), 1);
    row.isgetty = as_flag(integer_member(record, "isgetty"), 0);
    row.enorcn = as_flag(integer_member(record, "enorcn"), 0);
    if (auto method = integer_member(record, "method")) row.method = static_cast<std::int32_t>(*method);
}

NewFileRecord full_row(const std::string& path, const json::Json& tags) {
    NewFileRecord row = placeholder_row(path);
    if (auto it = tags.find("Keywords"); it != tags.end() && it->is_array()) {
        std::vector<std::string> keywords;
        for (const auto& item : *it)
            if (item.is_string()) keywords.push_back(item.get<std::string>());
        row.keywords = std::move(keywords);
    }
    auto text_of = [&](const char* key) -> std::optional<std::string> {
        auto it = tags.find(key);
        return it != tags.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
    };
    row.title = text_of("Title");
    row.description = text_of("Description");
    row.usercomment = text_of("UserComment");
    row.imagewidth = dimension(tags, "ImageWidth");
    row.imageheight = dimension(tags, "ImageHeight");
    log::debug("usercomment from tags: " + comment_preview(row.usercomment));
    apply_stored_record(row, row.usercomment);
    log::debug(std::string("Final isdone value: ") + std::to_string(*row.isdone));
    return row;
}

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
        if (tags) full = full_row(path, tags->is_object() ? *tags : no_members);
    }

    run.writes.run([&run, full = std::move(full), placeholder_failure]() mutable {
        std::expected<void, std::string> result;
        if (*placeholder_failure) result = std::unexpected(**placeholder_failure);
        else if (full) result = insert_for_run(run, std::move(*full));
        finish_picture(run, result);
    });
}

}  // namespace

bool is_marker_key(std::string_view value) {
    return value == "lexinharbour" || value == "ruruzuradadoduvur" || value == "岚港文签图录器";
}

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
