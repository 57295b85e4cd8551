/*
 * Wraps SQLite's prepare, bind, step and column calls so that each failure comes back as text in a
 * std::expected rather than as a result code. A statement is prepared, given its values, then
 * stepped; the column readers look at the row that the latest successful step made current.
 * ResetWhenDone readies a kept statement for another round, while execute goes through the whole
 * path for a statement used once. The sqlite3_stmt pointer has one owner at a time, and that owner
 * finalises it.
 */
#include "library/sqlite_service_statement.hpp"

#include <limits>

namespace lexin {

namespace {

// SQLite has five storage classes, so the default case stands for SQLITE_BLOB.
const char* type_name(int type) {
    switch (type) {
        case SQLITE_NULL: return "Null";
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        default: return "Blob";
    }
}

}  // namespace

// The length goes to SQLite with the text, so the view needs no closing zero byte. On either
// failure `rest` is left as it was.
std::expected<Statement, std::string> Statement::prepare(sqlite3* db, std::string_view sql, std::string_view* rest) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::unexpected(std::string(sqlite3_errmsg(db)));
    }
    if (!stmt) return std::unexpected(std::string("no SQL statement in the text"));  // only blanks or comments
    // The tail points just past the first statement: for "SELECT 1; SELECT 2" the offset is 9 and
    // `rest` becomes " SELECT 2".
    if (rest) *rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    return Statement(stmt);
}

// The source is emptied because both destructors run; finalising a null pointer does nothing,
// while finalising one statement twice would be undefined.
Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::ResetWhenDone::~ResetWhenDone() {
    // The reset repeats the last step's error, which the work has reported already.
    (void)sqlite3_reset(statement_.stmt_);
    // A reset alone keeps the bound values, and the next run would silently reuse any it did not
    // bind again.
    sqlite3_clear_bindings(statement_.stmt_);
}

// SQLite keeps one latest error per connection, so this must be read before another call on the
// connection replaces it. The returned string is a copy.
std::string Statement::error_text() const { return sqlite3_errmsg(sqlite3_db_handle(stmt_)); }

// Stops at the first value SQLite refuses, such as one beyond the last parameter; the values
// before it stay bound. A statement that has been stepped must be reset before it is bound again.
std::expected<void, std::string> Statement::bind(const std::vector<SqlParam>& params) {
    int index = 0;
    for (const SqlParam& param : params) {
        ++index;
        int rc = SQLITE_OK;
        if (auto* number = std::get_if<std::int64_t>(&param)) {
            rc = sqlite3_bind_int64(stmt_, index, *number);
        } else if (auto* text = std::get_if<std::string_view>(&param)) {
            // SQLITE_TRANSIENT has SQLite copy the bytes during the call, so the viewed text need
            // not live until the statement is stepped.
            rc = sqlite3_bind_text64(stmt_, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
            rc = sqlite3_bind_null(stmt_, index);
        }
        if (rc != SQLITE_OK) return std::unexpected(error_text());
    }
    return {};
}

std::expected<bool, std::string> Statement::step() {
    switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW: return true;
        case SQLITE_DONE: return false;
        default: return std::unexpected(error_text());
    }
}

// Rows that do come are stepped over unread, so the statement still takes its full effect.
std::expected<void, std::string> Statement::run() {
    for (;;) {
        auto more = step();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return {};
    }
}

// The number belongs to the connection, not to this statement: another insert on the same
// connection replaces it.
std::int64_t Statement::last_insert_rowid() const { return sqlite3_last_insert_rowid(sqlite3_db_handle(stmt_)); }

// A NULL in column 2 named "size" gives "Invalid column type Null at index: 2, name: size". SQLite
// may return a null name when memory runs out, hence the fallback.
std::string Statement::invalid_type(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return std::string("Invalid column type ") + type_name(sqlite3_column_type(stmt_, index)) +
           " at index: " + std::to_string(index) + ", name: " + (name ? name : "");
}

std::expected<std::int64_t, std::string> Statement::column_i64(int index) const {
    // The type is checked first because SQLite would convert instead of failing, reading a NULL as
    // 0 or the text "12abc" as 12.
    if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) return std::unexpected(invalid_type(index));
    return sqlite3_column_int64(stmt_, index);
}

std::expected<std::int32_t, std::string> Statement::column_i32(int index) const {
    auto value = column_i64(index);
    if (!value) return std::unexpected(std::move(value.error()));
    // Compared while still 64 bits wide: 2147483648 is one past the upper bound and is reported,
    // where a plain cast would change its value.
    if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
        return std::unexpected("Integer " + std::to_string(*value) + " out of range at index " +
                               std::to_string(index));
    return static_cast<std::int32_t>(*value);
}

std::expected<std::string, std::string> Statement::column_text(int index) const {
    if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) return std::unexpected(invalid_type(index));
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    // The byte count is asked for after the text, once any conversion is done, and it keeps zero
    // bytes inside the text.
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::expected<std::optional<std::int32_t>, std::string> Statement::column_optional_i32(int index) const {
    // NULL is a success holding no value; a column of any other wrong type still fails in
    // column_i32.
    if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
    return column_i32(index);
}

std::expected<std::optional<std::string>, std::string> Statement::column_optional_text(int index) const {
    if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
    return column_text(index);
}

std::expected<Statement, std::string> prepare_bound(sqlite3* db, std::string_view sql,
                                                    const std::vector<SqlParam>& params) {
    auto statement = Statement::prepare(db, sql);
    if (!statement) return statement;
    // When binding fails, the local statement is finalised on the way out and only the message
    // leaves.
    if (auto bound = statement->bind(params); !bound) return std::unexpected(std::move(bound.error()));
    return statement;
}

std::expected<void, std::string> execute(sqlite3* db, std::string_view sql, const std::vector<SqlParam>& params) {
    auto statement = prepare_bound(db, sql, params);
    if (!statement) return std::unexpected(std::move(statement.error()));
    return statement->run();
}

}  // namespace lexin
