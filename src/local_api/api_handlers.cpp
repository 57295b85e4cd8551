#include "local_api/api_handlers.hpp"

#include <vector>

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

// The folder's pictures as the folder commands list them; a folder that
// cannot be listed counts as empty here.
std::vector<std::string> scan_pictures(const std::string& folder) {
    return list_folder_entries(folder).value_or(std::vector<std::string>{});
}

std::vector<std::string> logged_scan(const char* route, const std::string& folder) {
    log::line(log::Stream::output, std::string("[DEBUG] ") + route + " called with path: " + folder);
    auto pictures = scan_pictures(folder);
    log::line(log::Stream::output, "[DEBUG] Found " + std::to_string(pictures.size()) + " image files");
    return pictures;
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
    const auto row = [&] {
        auto hold = state.database->lock();
        return get_file_by_name(*hold, request.filename);
    }();
    json::OrderedJson reply;
    reply["success"] = row.has_value();
    reply["message"] = !row ? "Error querying file" : *row ? "Data received" : "File not found";
    reply["filedata"] = row && *row ? json::OrderedJson(row_object(**row)) : json::OrderedJson(nullptr);
    reply["received"] = request.filename;
    reply["timestamp"] = current_timestamp();
    return json::to_text(reply);
}

std::string emit_progress(const ServerState& state, const DebugEmitProgressRequest& request) {
    const json::Json payload = progress_payload(request.processed, request.total);
    state.app->emit("processing-progress", payload);
    const std::string counts = std::to_string(request.processed) + "/" + std::to_string(request.total) + " (" +
                               payload["progress"].dump() + "%)";
    log::line(log::Stream::output, "[DEBUG] Emitted progress: " + counts);
    return http_reply(true, "Emitted progress: " + counts);
}

std::string debug_open_folder(const ServerState& state, const DebugOpenFolderRequest& request) {
    auto pictures = logged_scan("open_folder", request.folder_path);
    const std::size_t count = pictures.size();
    state.app->emit("folder-opened", json::Json{{"file_count", count},
                                                {"file_paths", std::move(pictures)},
                                                {"folder_path", request.folder_path}});
    return http_reply(true, "Opened folder with " + std::to_string(count) + " files, emitting event to frontend");
}

std::string debug_get_files(const ServerState&, const DebugGetFilesRequest& request) {
    const auto pictures = logged_scan("get_files", request.folder_path);
    return http_reply(true, "Found " + std::to_string(pictures.size()) + " image files");
}

}  // namespace lexin::local_api
