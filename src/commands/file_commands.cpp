#include "commands/file_commands.hpp"

#include <mutex>

#include "files/file_service_lock.hpp"
#include "files/sha_rename.hpp"
#include "files/temp_files.hpp"
#include "library/picture_lock.hpp"
#include "library/sqlite_service.hpp"

namespace lexin {

namespace {

// Every stored path, in the order the database gives them.
std::expected<std::vector<std::string>, std::string> stored_file_paths(const DbHandle& db) {
    return db.with_connection([](sqlite3* connection) -> std::expected<std::vector<std::string>, std::string> {
        auto statement = Statement::prepare(connection, "SELECT filepath FROM files");
        if (!statement) return std::unexpected(std::move(statement.error()));
        return statement->collect([](const Statement& row) { return row.column_text(0); });
    });
}

// Renames one picture holding, in the lock order, its lock under both names
// (so no save or removal in flight lands on a name being renamed), the
// database lock (no library command runs meanwhile) and the file-service lock
// (a generation's check or read of the picture never meets the rename half
// done).
json::Json rename_stored_picture(const std::string& path) {
    PictureLock picture(path, sha_renamed_path(path).value_or(path));
    auto database = get_database()->lock();
    std::lock_guard file_service_hold(file_service_lock());
    return rename_to_sha(path);
}

}  // namespace

Reply delete_temp_file_command(CommandContext& call) {
    auto args = call.args.read(Arg::I32{"singleOrAll"}, Arg::Path{"filePath"});
    if (!args) return std::unexpected(args.error());
    const auto& [single_or_all, file_path] = *args;
    auto outcome = single_or_all == 0 ? delete_temp_file_of(file_path) : delete_temp_files_in(file_path);
    if (!outcome) return std::unexpected(outcome.error());
    return json::Json{{"message", outcome->message}, {"success", outcome->success}};
}

Reply rename_sha_command(CommandContext&) {
    auto paths = with_database(stored_file_paths);
    if (!paths) return std::unexpected(std::move(paths.error()));
    json::Json results = json::Json::array();
    for (const std::string& path : *paths) results.push_back(rename_stored_picture(path));
    return results;
}

}  // namespace lexin
