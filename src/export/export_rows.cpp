/*
 * Reads finished rows from the database for export and shapes them for the page. The method number
 * picks a query, each result row becomes a record with its keyword text split into a list, and a
 * separate step turns a record into JSON. Missing values stay distinct from empty ones until that
 * last step.
 */
#include "export/export_rows.hpp"

#include <string>

#include "export/export_keywords.hpp"
#include "runtime/log.hpp"

namespace lexin {

namespace {

// Zero-based position of the keywords in "SELECT *", so it depends on the column order of the
// table and must change along with it.
constexpr int keywords_column = 7;

// Only 1 and 2 choose a group of their own. Passing 4 does not give the group that contains method
// 4: it falls to the default and gives methods 0 and 3.
std::string_view done_rows_sql(std::int32_t method) {
    switch (method) {
    case 1: return "SELECT * FROM files WHERE isdone = 1 AND method IN (1, 4) ORDER BY LOWER(file) ASC, id ASC";
    case 2: return "SELECT * FROM files WHERE isdone = 1 AND method = 2 ORDER BY LOWER(file) ASC, id ASC";
    default: return "SELECT * FROM files WHERE isdone = 1 AND method IN (0, 3) ORDER BY LOWER(file) ASC, id ASC";
    }
}

}  // namespace

std::expected<NewFileRecord, std::string> map_export_row(const Statement& row) {
    // Read ahead of the full record so that, when several columns are unreadable, the keywords
    // error is the one reported.
    auto keywords = row.column_optional_text(keywords_column);
    if (!keywords) return std::unexpected(std::move(keywords.error()));
    auto record = read_file_record(row);
    if (!record) return std::unexpected(std::move(record.error()));
    // Refers to the local record, whose texts are moved into the export row below; it must not be
    // read for them afterwards.
    FileRecord& r = *record;
    NewFileRecord out{.file = std::move(r.file),
                      .filepath = std::move(r.filepath),
                      .imagewidth = r.imagewidth,
                      .imageheight = r.imageheight,
                      .mimetype = std::move(r.mimetype),
                      .filetype = std::move(r.filetype),
                      .keywords = std::nullopt,
                      .title = std::move(r.title),
                      .description = std::move(r.description),
                      .usercomment = std::move(r.usercomment),
                      .iskeywords = r.iskeywords,
                      .enorcn = r.enorcn,
                      .isgetty = r.isgetty,
                      .isdone = r.isdone,
                      .isselected = r.isselected,
                      .method = r.method};
    // A database NULL leaves the list absent, while a stored empty text gives a list with one
    // empty keyword.
    if (*keywords) out.keywords = split_keywords_keeping_empty(**keywords);
    return out;
}

std::expected<std::vector<NewFileRecord>, std::string> get_done_file_data(const DbHandle& db, std::int32_t method) {
    const std::string_view sql = done_rows_sql(method);
    log::write(log::Level::debug, log::Stream::output, "SQL: " + std::string(sql), "get_done_file_data");
    return db.with_connection([&](sqlite3* connection) -> std::expected<std::vector<NewFileRecord>, std::string> {
        auto statement = Statement::prepare(connection, sql);
        if (!statement) return std::unexpected(std::move(statement.error()));
        // The mapper can fail for a single row, and that failure becomes the result of the whole
        // query.
        return statement->collect(map_export_row);
    });
}

json::Json export_object(const NewFileRecord& row) {
    // An absent value is sent as null, so the key is present in every object. The picture's width
    // and height are the exception: they fall back to 0.
    auto optional = [](const auto& value) { return value ? json::Json(*value) : json::Json(nullptr); };
    return json::Json{
        {"description", optional(row.description)},
        {"file", row.file},
        {"filepath", row.filepath},
        {"imageheight", row.imageheight.value_or(0)},
        {"imagewidth", row.imagewidth.value_or(0)},
        {"keywords", optional(row.keywords)},
        {"method", optional(row.method)},
        {"title", optional(row.title)},
        {"usercomment", optional(row.usercomment)},
    };
}

}  // namespace lexin
