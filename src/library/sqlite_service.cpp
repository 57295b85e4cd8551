/*
 * Opens the library's in-memory SQLite database, creates its one table and turns rows into records
 * and JSON. The first use of get_database runs init_database, which checks the SQLite build, opens
 * the connection, runs the schema and wraps the result in a DbHandle. Prepared statements are kept
 * beside the connection, behind the same lock. The schema's column order is a contract:
 * read_file_record reads by position, so a new or moved column needs the same change there.
 */
#include "library/sqlite_service.hpp"

#include "runtime/once_cell.hpp"

namespace lexin {

namespace {

// The UNIQUE on filepath is what makes an INSERT OR REPLACE find the row it replaces.
// AUTOINCREMENT does not reuse an id while the table exists, so a replaced row's id stays unused.
constexpr std::string_view library_schema = R"sql(
    CREATE TABLE IF NOT EXISTS files (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        file TEXT NOT NULL,
        filepath TEXT NOT NULL UNIQUE,
        imagewidth INTEGER,
        imageheight INTEGER,
        mimetype TEXT,
        filetype TEXT,
        keywords TEXT,
        title TEXT,
        description TEXT,
        usercomment TEXT,
        iskeywords INTEGER DEFAULT 1,
        enorcn INTEGER DEFAULT 0,
        isgetty INTEGER DEFAULT 0,
        isdone INTEGER DEFAULT 0,
        isselected INTEGER DEFAULT 0,
        method INTEGER DEFAULT null
    );
    CREATE INDEX IF NOT EXISTS idx_isdone ON files(isdone);
    CREATE INDEX IF NOT EXISTS idx_isgetty ON files(isgetty);
    CREATE INDEX IF NOT EXISTS idx_iskeywords ON files(iskeywords);
    CREATE INDEX IF NOT EXISTS idx_isselected ON files(isselected);
    CREATE INDEX IF NOT EXISTS idx_enorcn ON files(enorcn);
)sql";

bool only_white_space(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == text.npos; }

// The library is used from many worker threads; nothing in the program
// configures SQLite otherwise, so its build decides.
std::expected<void, std::string> check_thread_safe() {
    if (sqlite3_threadsafe() == 0)
        return std::unexpected(std::string("SQLite was compiled or configured for single-threaded use only"));
    return {};
}

std::expected<sqlite3*, std::string> open_connection() {
    // Nothing reads SQLite's memory statistics, and keeping them costs a
    // global mutex on every allocation, a sixth of an insert. It can only be
    // switched off before SQLite starts; if another part of the process has
    // started it already, the call fails and nothing changes.
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                      SQLITE_OPEN_EXRESCODE;
    // Each open of ":memory:" makes a separate, empty database, so a second connection would not
    // see this one's rows.
    int rc = sqlite3_open_v2(":memory:", &db, flags, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, 5000);
    if (rc == SQLITE_OK) {
        if (auto schema = create_library_schema(db); !schema) {
            sqlite3_close(db);
            return std::unexpected(std::move(schema.error()));
        }
        return db;
    }
    // A failed open usually still gives a handle, which holds the message and must be closed. The
    // text is copied first because the close frees it; closing a null handle does nothing.
    std::string error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return std::unexpected(std::move(error));
}

}  // namespace

DbHandle::DbHandle(sqlite3* connection) : shared_(std::make_shared<Shared>()) { shared_->connection = connection; }

DbHandle::Shared::~Shared() {
    // Members are destroyed only after this body, and sqlite3_close refuses while statements are
    // unfinalised, so they go first.
    kept.clear();
    sqlite3_close(connection);
}

// The caller holds the connection lock. A map never moves its nodes, so the pointer stays good
// when later texts are added. A text that fails to prepare is not stored, and the next call tries
// it again.
std::expected<Statement*, std::string> DbHandle::Shared::kept_statement(std::string_view sql) {
    if (auto found = kept.find(sql); found != kept.end()) return &found->second;
    auto prepared = Statement::prepare(connection, sql);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    return &kept.emplace(std::string(sql), std::move(*prepared)).first->second;
}

std::expected<DbHandle, std::string> init_database() {
    const std::string failed = "Failed to initialize database: ";
    if (auto safe = check_thread_safe(); !safe) return std::unexpected(failed + safe.error());
    auto opened = open_connection();
    if (!opened) return std::unexpected(failed + opened.error());
    return DbHandle(*opened);
}

const std::shared_ptr<Database>& get_database() {
    static runtime::OnceCell<DbHandle, DatabaseMutex> cell;
    return cell.get(init_database);
}

std::expected<void, std::string> create_library_schema(sqlite3* connection) {
    std::string_view script = library_schema;
    while (!only_white_space(script)) {
        // Prepares the first statement and moves script on to what follows it: six rounds, one for
        // the table and five for the indexes. The white-space test keeps the line break after the
        // last semicolon from being prepared as a statement.
        auto statement = Statement::prepare(connection, script, &script);
        if (!statement) return std::unexpected(std::move(statement.error()));
        if (auto ran = statement->run(); !ran) return ran;
    }
    return {};
}

std::expected<void, std::string> drop_table(const DbHandle& db) {
    return db.with_connection([](sqlite3* connection) -> std::expected<void, std::string> {
        // One transaction: a failed re-creation rolls the drop back too.
        auto done = execute(connection, "BEGIN");
        if (done) done = execute(connection, "DROP TABLE IF EXISTS files");
        if (done) done = create_library_schema(connection);
        if (done) done = execute(connection, "COMMIT");
        // Autocommit is off only inside a transaction, so nothing is rolled back if BEGIN failed
        // or SQLite has already undone the work. The rollback's own result is dropped so that the
        // caller gets the first error.
        if (!done && !sqlite3_get_autocommit(connection)) (void)execute(connection, "ROLLBACK");
        return done;
    });
}

std::expected<FileRecord, std::string> read_file_record(const Statement& row) {
    FileRecord r;
    std::string error;
    // Reads the columns in order and stops at the first failure.
    int column = 0;
    auto read = [&](auto& field, auto reader) {
        // After a failure the later calls read nothing, so the first message is kept.
        if (error.empty()) {
            auto value = (row.*reader)(column);
            if (value) field = std::move(*value);
            else error = std::move(value.error());
        }
        ++column;
    };
    // The calls from here follow the schema's columns, from id at 0 to method at 16.
    read(r.id, &Statement::column_i64);
    read(r.file, &Statement::column_text);
    read(r.filepath, &Statement::column_text);
    read(r.imagewidth, &Statement::column_optional_i32);
    read(r.imageheight, &Statement::column_optional_i32);
    for (auto* text : {&r.mimetype, &r.filetype, &r.keywords, &r.title, &r.description, &r.usercomment})
        read(*text, &Statement::column_optional_text);
    for (auto* flag : {&r.iskeywords, &r.enorcn, &r.isgetty, &r.isdone, &r.isselected})
        read(*flag, &Statement::column_i32);
    read(r.method, &Statement::column_optional_i32);
    if (!error.empty()) return std::unexpected(std::move(error));
    return r;
}

json::Json row_object(const FileRecord& r) {
    auto optional = [](const auto& value) { return value ? json::Json(*value) : json::Json(nullptr); };
    return json::Json{
        {"id", r.id},
        {"file", r.file},
        {"filepath", r.filepath},
        {"imagewidth", optional(r.imagewidth)},
        {"imageheight", optional(r.imageheight)},
        {"mimetype", optional(r.mimetype)},
        {"filetype", optional(r.filetype)},
        {"keywords", optional(r.keywords)},
        {"title", optional(r.title)},
        {"description", optional(r.description)},
        {"usercomment", optional(r.usercomment)},
        {"iskeywords", r.iskeywords},
        {"enorcn", r.enorcn},
        {"isgetty", r.isgetty},
        {"isdone", r.isdone},
        {"isselected", r.isselected},
        {"method", optional(r.method)},
    };
}

}  // namespace lexin
