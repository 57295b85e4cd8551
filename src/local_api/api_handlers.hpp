#pragma once

#include <memory>
#include <string>

#include "app_handle/app_handle.hpp"
#include "local_api/request_records.hpp"
#include "library/sqlite_service.hpp"

namespace lexin::local_api {

// What every handler shares: the application, through which events reach the
// page, and the library's database cell.
struct ServerState {
    AppHandlePtr app;
    std::shared_ptr<Database> database;
};

// The bodies of the server's five routes. Each gives its reply as compact
// JSON text, with the timestamp taken when the reply is built.

// GET /api/ping: {"service","success","timestamp"}.
std::string ping();

// POST /api/getsingleFilebyfilename: the first row of `files` whose `file` is
// the name, looked up under the database lock. The members stay in the order
// success, message, filedata, received, timestamp.
std::string get_single_file_by_filename(const ServerState& state, const FilenameRequest& request);

// POST /api/debug/emit-progress: sends "processing-progress" to the page.
std::string emit_progress(const ServerState& state, const DebugEmitProgressRequest& request);

// POST /api/debug/open-folder: scans the folder and sends "folder-opened".
std::string debug_open_folder(const ServerState& state, const DebugOpenFolderRequest& request);

// POST /api/debug/get-files: scans the folder and reports the count.
std::string debug_get_files(const ServerState& state, const DebugGetFilesRequest& request);

}  // namespace lexin::local_api
