/*
 * Builds the JSON replies of the local API's routes, and for two of them also sends an event to
 * the page through the shared application handle. The folder routes share one scanning helper and
 * differ in whether they keep the paths it hands over. Failures of a query or a folder listing do
 * not leave as errors: they show in the reply's fields or as a count of 0.
 */
#include "local_api/api_handlers.hpp"

#include <string>

#include "runtime/allocator_bounds.hpp"
#include "runtime/log.hpp"
#include "local_api/timestamp.hpp"
#include "files/folder_scan.hpp"
#include "library/progress_payload.hpp"
#include "library/sqlite_service_rows.hpp"

namespace lexin::local_api {

namespace {

// The common reply of the debugging routes: success, message, timestamp, in that order.
std::string http_reply(bool success, const std::string& message) {
    json::OrderedJson reply;
    reply["success"] = success;
    reply["message"] = message;
    reply["timestamp"] = current_timestamp();
    return json::to_text(reply);
}

// Hands `take` the path of each of the folder's pictures, as the folder
// commands list them, as the listing goes; a folder that cannot be listed has
// none here. The route keeps of them only what it answers with.
template <class Take>
std::size_t scan_pictures(const char* route, const std::string& folder, Take&& take) {
    log::line(log::Stream::output, std::string("[DEBUG] ") + route + " called with path: " + folder);
    std::size_t count = 0;
    // A folder that fails to open skips the loop, so the callers still answer with success and a
    // count of 0.
    if (auto listing = FolderListing::open(folder)) {
        while (auto path = next_image_path(*listing)) {
            take(std::move(*path));
            ++count;
        }
    }
    log::line(log::Stream::output, "[DEBUG] Found " + std::to_string(count) + " image files");
    return count;
}

}  // namespace

std::string ping() {
    return json::to_text(json::Json{
        {"service", "Lexin Harbour local API"},
        {"success", true},
        {"timestamp", current_timestamp()},
    });
}

std::string get_single_file_by_filename(const ServerState& state, const FilenameRequest& request) {
    // The lambda bounds the lock: it is released once the query returns, before the reply is put
    // together.
    const auto row = [&] {
        auto hold = state.database->lock();
        return get_file_by_name(*hold, request.filename);
    }();
    json::OrderedJson reply;
    // This tells whether the query worked, not whether a row was found: an unknown name gives true
    // with "File not found" and a null filedata.
    reply["success"] = row.has_value();
    // The result has two layers, tested from the outside in: a failed query, then a query that
    // worked but found no row.
    reply["message"] = !row ? "Error querying file" : *row ? "Data received" : "File not found";
    reply["filedata"] = row && *row ? json::OrderedJson(row_object(**row)) : json::OrderedJson(nullptr);
    reply["received"] = request.filename;
    reply["timestamp"] = current_timestamp();
    return json::to_text(reply);
}

std::string emit_progress(const ServerState& state, const DebugEmitProgressRequest& request) {
    const json::Json payload = progress_payload(request.processed, request.total);
    state.app->emit("processing-progress", payload);
    // The percentage is taken from the payload just sent, so the event, the log line and the reply
    // show the same figure.
    const std::string counts = std::to_string(request.processed) + "/" + std::to_string(request.total) + " (" +
                               payload["progress"].dump() + "%)";
    log::line(log::Stream::output, "[DEBUG] Emitted progress: " + counts);
    return http_reply(true, "Emitted progress: " + counts);
}

std::string debug_open_folder(const ServerState& state, const DebugOpenFolderRequest& request) {
    std::size_t count = 0;
    {
        // The inner block ends the life of the path list and the event's JSON before
        // release_free_memory is called; without it the list would still be held at that point.
        json::Json paths = json::Json::array();
        // The scan must finish before the event is built, as it fills both the count and the list.
        // The list is then moved, not copied, since a folder may hold many paths.
        count = scan_pictures("open_folder", request.folder_path,
                              [&](std::string path) { paths.push_back(std::move(path)); });
        state.app->emit(
            "folder-opened",
            json::Json{{"file_count", count}, {"file_paths", std::move(paths)}, {"folder_path", request.folder_path}});
    }
    runtime::release_free_memory();
    return http_reply(true, "Opened folder with " + std::to_string(count) + " files, emitting event to frontend");
}

std::string debug_get_files(const ServerState&, const DebugGetFilesRequest& request) {
    // Each path is dropped as soon as it is handed over, so the memory used does not grow with the
    // number of pictures.
    const std::size_t count = scan_pictures("get_files", request.folder_path, [](std::string) {});
    return http_reply(true, "Found " + std::to_string(count) + " image files");
}

}  // namespace lexin::local_api
