#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/json_text.hpp"
#include "library/sqlite_service_statement.hpp"
#include "runtime/lock_order.hpp"
#include "runtime/locked.hpp"

namespace lexin {

// A shared handle to the one in-memory connection of the library and the
// connection lock around it. Every copy reaches the same lock and connection.
// SQLite's own per-connection mutex is off, so the connection lock is what
// keeps two statements from ever running at once.
class DbHandle {
public:
    explicit DbHandle(sqlite3* connection);  // takes ownership

    // Runs `work(sqlite3*)` while holding the connection lock. The work only
    // runs SQL: it takes no other lock and waits for nothing else.
    template <class Work>
    auto with_connection(Work&& work) const {
        runtime::LockRankMark held(runtime::LockRank::connection);
        std::lock_guard hold(shared_->lock);
        return std::forward<Work>(work)(shared_->connection);
    }

    // Runs `work(Statement&)` on the statement for `sql`, a fixed text, while
    // holding the connection lock. The statement is prepared on first use and
    // kept for the connection's life; after each use it is reset and its
    // values are cleared. Statements run for every picture of a folder use
    // this, so SQLite parses them once instead of thousands of times.
    template <class Work>
    auto with_statement(std::string_view sql, Work&& work) const
        -> std::expected<typename std::invoke_result_t<Work, Statement&>::value_type, std::string> {
        runtime::LockRankMark held(runtime::LockRank::connection);
        std::lock_guard hold(shared_->lock);
        auto statement = shared_->kept_statement(sql);
        if (!statement) return std::unexpected(std::move(statement.error()));
        Statement::ResetWhenDone reset(**statement);
        return std::forward<Work>(work)(**statement);
    }

private:
    struct Shared {
        std::mutex lock;
        sqlite3* connection;
        std::map<std::string, Statement, std::less<>> kept;  // finalised before the connection closes
        std::expected<Statement*, std::string> kept_statement(std::string_view sql);
        ~Shared();
    };
    std::shared_ptr<Shared> shared_;
};

// The database cell: the database lock (FIFO) around the `DbHandle`. The
// lock marks itself held, so a debug build stops at a picture lock taken
// inside it, or at it taken inside the file-service or connection lock.
using DatabaseMutex = runtime::RankedMutex<runtime::LockRank::database>;
using Database = runtime::Locked<DbHandle, DatabaseMutex>;

// Opens the in-memory connection and creates the schema. The cell turns a
// failure into the fatal "Failed to initialize database: ..." message.
std::expected<DbHandle, std::string> init_database();

// The process-wide database cell, made on first use.
const std::shared_ptr<Database>& get_database();

// Waits for the database lock, runs one database operation with the guarded
// handle and releases the lock before the result is handed back. A caller
// that rewrites a picture holds its PictureLock first.
template <class Operation>
auto with_database(Operation&& operation) {
    auto hold = get_database()->lock();
    return std::forward<Operation>(operation)(static_cast<const DbHandle&>(*hold));
}

// Runs the schema script of `files` and its indexes; harmless when they exist.
std::expected<void, std::string> create_library_schema(sqlite3* connection);

// Empties the library: drops `files` and creates it again, in one transaction,
// so a failure leaves the table as it was.
std::expected<void, std::string> drop_table(const DbHandle& db);

// One row of `files`, fields in column order.
struct FileRecord {
    std::int64_t id = 0;
    std::string file;
    std::string filepath;
    std::optional<std::int32_t> imagewidth;
    std::optional<std::int32_t> imageheight;
    std::optional<std::string> mimetype;
    std::optional<std::string> filetype;
    std::optional<std::string> keywords;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> usercomment;
    std::int32_t iskeywords = 1;
    std::int32_t enorcn = 0;
    std::int32_t isgetty = 0;
    std::int32_t isdone = 0;
    std::int32_t isselected = 0;
    std::optional<std::int32_t> method;
};

// Reads the current result row of a "SELECT * FROM files" statement.
std::expected<FileRecord, std::string> read_file_record(const Statement& row);

// The row object: all 17 fields as keys, absent values as null.
json::Json row_object(const FileRecord& record);

}  // namespace lexin
