#include "commands/file_commands.hpp"

#include <mutex>

#include "files/file_service_lock.hpp"
#include "files/sha_rename.hpp"
#include "files/temp_files.hpp"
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
    // The database lock is held until every file is renamed, so no library
    // command runs meanwhile; the file-service lock is taken after it, once
    // per file, so a generation's check or read of a picture never meets a
    // rename half done.
    auto database = get_database()->lock();
    auto paths = stored_file_paths(*database);
    if (!paths) return std::unexpected(std::move(paths.error()));
    json::Json results = json::Json::array();
    for (const std::string& path : *paths) {
        std::lock_guard file_service_hold(file_service_lock());
        results.push_back(rename_to_sha(path));
    }
    return results;
}

}  // namespace lexin
