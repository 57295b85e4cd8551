/*
 * Writes and looks up single rows of the files table. insert_file stores a whole record and fills
 * in defaults, while update_file_from_json changes only the columns its JSON names and does not
 * work out method again when the flags change. The insert and the lookups have fixed texts and use
 * kept statements; the update builds its text from the members present and goes through
 * with_connection instead.
 */
#include "library/sqlite_service_rows.hpp"

#include <limits>

namespace lexin {

namespace {

std::string join_keywords(const std::optional<std::vector<std::string>>& keywords) {
    std::string joined;
    if (!keywords) return joined;
    for (const std::string& keyword : *keywords) {
        // Comparing addresses finds the first element itself. A comparison by value would lose the
        // comma before a repeat of the first keyword, and a test for an empty result would lose it
        // after an empty first one: "" and "a" give ",a".
        if (&keyword != &keywords->front()) joined += ',';
        joined += keyword;
    }
    return joined;
}

// A whole JSON number within the signed 64-bit range, bound as its low 32 bits.
std::optional<std::int32_t> update_integer(const json::Json& value) {
    std::uint64_t bits = 0;
    if (value.is_number_integer() && value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // A number above the signed 64-bit maximum counts as a wrong kind, so its member is
        // skipped.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        bits = number;
    } else if (value.is_number_integer()) {
        bits = static_cast<std::uint64_t>(value.get<std::int64_t>());
    } else {
        return std::nullopt;
    }
    // Keeps the low 32 bits as a signed number: -1 stays -1, and 4294967297 (2^32 + 1) becomes 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// The first row of a "SELECT * FROM files WHERE ... = ?" query, or none.
std::expected<std::optional<FileRecord>, std::string> first_row(const DbHandle& db, std::string_view sql,
                                                                std::string_view value) {
    return db.with_statement(sql, [&](Statement& statement) -> std::expected<std::optional<FileRecord>, std::string> {
        if (auto bound = statement.bind({value}); !bound) return std::unexpected(std::move(bound.error()));
        auto found = statement.step();
        if (!found) return std::unexpected(std::move(found.error()));
        // No match is a success holding an empty optional, which callers can tell from an SQL
        // error.
        if (!*found) return std::nullopt;
        return read_file_record(statement);
    });
}

}  // namespace

// For a finished record, iskeywords 0 gives 2 whatever isgetty says; iskeywords 1 gives 0 or 1,
// the same as isgetty. An absent flag equals neither 0 nor 1, so a finished record without
// iskeywords keeps its own method.
std::optional<std::int32_t> stored_method(const NewFileRecord& record) {
    if (record.isdone != 1) return record.method;
    if (record.iskeywords == 0) return 2;
    if (record.iskeywords == 1 && record.isgetty == 0) return 0;
    if (record.iskeywords == 1 && record.isgetty == 1) return 1;
    return record.method;
}

std::expected<std::int64_t, std::string> insert_file(const DbHandle& db, NewFileRecord record) {
    // Kept in a local because the bound view below points into it until the statement has run.
    const std::string keywords = join_keywords(record.keywords);
    const std::optional<std::int32_t> method = stored_method(record);
    constexpr std::string_view insert =
        "INSERT OR REPLACE INTO files (file, filepath, imagewidth, imageheight, mimetype, filetype, keywords, title, "
        "description, usercomment, iskeywords, enorcn, isgetty, isdone, isselected, method) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    return db.with_statement(insert, [&](Statement& statement) -> std::expected<std::int64_t, std::string> {
        // The sixteen values follow the column list of the insert text; id is left out so that
        // SQLite assigns it.
        auto ran = statement.bind({
            std::string_view(record.file),
            std::string_view(record.filepath),
            sql_param(record.imagewidth),
            sql_param(record.imageheight),
            sql_param(record.mimetype),
            sql_param(record.filetype),
            std::string_view(keywords),
            sql_param(record.title),
            sql_param(record.description),
            sql_param(record.usercomment),
            std::int64_t{record.iskeywords.value_or(1)},
            std::int64_t{record.enorcn.value_or(0)},
            std::int64_t{record.isgetty.value_or(0)},
            std::int64_t{record.isdone.value_or(0)},
            std::int64_t{record.isselected.value_or(0)},
            sql_param(method),
        });
        if (ran) ran = statement.run();
        if (!ran) return std::unexpected(std::move(ran.error()));
        // Read while the connection lock is still held, so no other insert can come in between.
        // The rowid is the id column.
        return statement.last_insert_rowid();
    });
}

std::expected<void, std::string> update_file_from_json(const DbHandle& db, json::Json update,
                                                       const std::string& filepath) {
    enum class Kind { text, integer };
    struct Member {
        const char* key;
        const char* assignment;
        Kind kind;
    };
    // Keys match exactly, including the capitals of "UserComment". Columns not listed, such as
    // filepath and isselected, cannot be changed through an update.
    static constexpr Member members[] = {
        {"title", "title = ?", Kind::text},
        {"keywords", "keywords = ?", Kind::text},
        {"description", "description = ?", Kind::text},
        {"UserComment", "usercomment = ?", Kind::text},
        {"iskeywords", "iskeywords = ?", Kind::integer},
        {"isdone", "isdone = ?", Kind::integer},
        {"isgetty", "isgetty = ?", Kind::integer},
        {"method", "method = ?", Kind::integer},
        {"enorcn", "enorcn = ?", Kind::integer},
    };
    if (!update.is_object()) return {};
    std::string assignments;
    std::vector<SqlParam> values;
    for (const Member& member : members) {
        auto it = update.find(member.key);
        if (it == update.end()) continue;
        if (member.kind == Kind::text && it->is_string()) {
            // The view points into update, which this function owns and leaves unchanged until the
            // statement has run.
            values.emplace_back(std::string_view(it->get_ref<const std::string&>()));
        } else if (auto number = member.kind == Kind::integer ? update_integer(*it) : std::nullopt) {
            values.emplace_back(std::int64_t{*number});
        } else {
            // Skips the assignment along with the value, so placeholders and values stay paired. A
            // null title therefore leaves the stored title alone.
            continue;
        }
        if (!assignments.empty()) assignments += ", ";
        assignments += member.assignment;
    }
    // Without this an update with no usable member would build a SET with nothing after it, which
    // is an SQL error.
    if (values.empty()) return {};
    // The path goes last, for the WHERE. A title and an isdone give "title = ?, isdone = ?" and
    // three values.
    values.emplace_back(std::string_view(filepath));
    // Only the fixed assignment texts above form the statement; every value is bound.
    const std::string sql = "UPDATE files SET " + assignments + " WHERE filepath = ?";
    return db.with_connection([&](sqlite3* connection) { return execute(connection, sql, values); });
}

std::expected<std::optional<FileRecord>, std::string> get_file_by_path(const DbHandle& db,
                                                                       std::string_view filepath) {
    return first_row(db, "SELECT * FROM files WHERE filepath = ?", filepath);
}

std::expected<std::optional<FileRecord>, std::string> get_file_by_name(const DbHandle& db, std::string_view name) {
    // Names are neither unique nor indexed, so this may scan the table, and several folders' files
    // can share one name.
    return first_row(db, "SELECT * FROM files WHERE file = ?", name);
}

}  // namespace lexin
