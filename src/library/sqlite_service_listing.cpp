/*
 * Answers the list view's questions about the files table: one page of rows, how many pages and
 * rows there are, and which rows are selected. Each function picks a fixed SQL text, binds its
 * values and runs it under the connection lock. Where the done filter is bound as a value,
 * filters_done decides both the text and whether isdone joins the parameters, so the placeholders
 * and the values stay in step.
 */
#include "library/sqlite_service_listing.hpp"

namespace lexin {

namespace {

// Any other value, such as -1 or 2, means no filter rather than a filter that matches nothing.
bool filters_done(std::int32_t isdone) { return isdone == 0 || isdone == 1; }

// The first column of the first result row as a 64-bit integer.
std::expected<std::int64_t, std::string> query_count(const DbHandle& db, std::string_view sql,
                                                     const std::vector<SqlParam>& params) {
    return db.with_connection([&](sqlite3* connection) -> std::expected<std::int64_t, std::string> {
        auto statement = prepare_bound(connection, sql, params);
        if (!statement) return std::unexpected(std::move(statement.error()));
        auto row = statement->step();
        if (!row) return std::unexpected(std::move(row.error()));
        // A count gives one row even for an empty table, so this branch guards against a text that
        // is not a plain count.
        if (!*row) return std::unexpected(std::string("Query returned no rows"));
        return statement->column_i64(0);
    });
}

}  // namespace

std::expected<std::vector<FileRecord>, std::string> load_from_sqlite(const DbHandle& db, std::int32_t page,
                                                                     std::int32_t isdone, std::int32_t pagesize) {
    // Both factors are widened before the multiplication, which could overflow 32 bits. Page 3
    // with 50 rows a page skips (3 - 1) * 50 = 100 rows.
    const std::int64_t offset = (std::int64_t{page} - 1) * std::int64_t{pagesize};
    const bool filtered = filters_done(isdone);
    // The page's ids are chosen by sorting the narrow (id, name) rows only, and
    // just those rows are read whole: sorting whole rows made a late page of a
    // large folder take ten times as long. Same rows, same order.
    const std::string_view sql =
        filtered ? "SELECT * FROM files WHERE id IN (SELECT id FROM files WHERE isdone = ? "
                   "ORDER BY LOWER(file) ASC, id ASC LIMIT ? OFFSET ?) ORDER BY LOWER(file) ASC, id ASC"
                 : "SELECT * FROM files WHERE id IN (SELECT id FROM files "
                   "ORDER BY LOWER(file) ASC, id ASC LIMIT ? OFFSET ?) ORDER BY LOWER(file) ASC, id ASC";
    // IN does not carry the inner order outwards, so the outer query sorts again. The id settles
    // ties between names that differ only in case, as LOWER makes "A.jpg" and "a.jpg" equal;
    // without it a row could show up on two pages or on none. The values go in placeholder order:
    // the filter, the limit, the offset.
    std::vector<SqlParam> params;
    if (filtered) params.emplace_back(std::int64_t{isdone});
    params.emplace_back(std::int64_t{pagesize});
    params.emplace_back(offset);
    return db.with_connection([&](sqlite3* connection) -> std::expected<std::vector<FileRecord>, std::string> {
        auto statement = prepare_bound(connection, sql, params);
        if (!statement) return std::unexpected(std::move(statement.error()));
        return statement->collect(read_file_record);
    });
}

std::expected<std::vector<std::int64_t>, std::string> count_pages(const DbHandle& db, std::int32_t isdone,
                                                                  std::int32_t pagesize) {
    const bool filtered = filters_done(isdone);
    const std::string_view sql =
        filtered ? "SELECT CAST((count(*) + ? - 1) / ? AS INTEGER) as pagenumber FROM files WHERE isdone = ?"
                 : "SELECT CAST((count(*) + ? - 1) / ? AS INTEGER) as pagenumber FROM files";
    // The page size fills two placeholders, ahead of the filter. With 50 a page, 100 rows give 149
    // / 50 = 2 pages, 101 rows give 150 / 50 = 3, and an empty table gives 49 / 50 = 0.
    std::vector<SqlParam> params{std::int64_t{pagesize}, std::int64_t{pagesize}};
    if (filtered) params.emplace_back(std::int64_t{isdone});
    return db.with_connection([&](sqlite3* connection) -> std::expected<std::vector<std::int64_t>, std::string> {
        auto statement = prepare_bound(connection, sql, params);
        if (!statement) return std::unexpected(std::move(statement.error()));
        return statement->collect([](const Statement& row) { return row.column_i64(0); });
    });
}

std::expected<std::int64_t, std::string> count_files(const DbHandle& db, std::int32_t isdone) {
    if (filters_done(isdone))
        return query_count(db, "SELECT count(*) as count FROM files WHERE isdone = ?", {std::int64_t{isdone}});
    return query_count(db, "SELECT count(*) as count FROM files", {});
}

std::expected<std::int64_t, std::string> count_selected_files(const DbHandle& db) {
    return query_count(db, "SELECT count(*) as count FROM files WHERE isselected = 1", {});
}

std::expected<std::vector<std::string>, std::string> selected_file_paths(const DbHandle& db) {
    return db.with_connection([](sqlite3* connection) -> std::expected<std::vector<std::string>, std::string> {
        // There is no ORDER BY, so callers cannot rely on the order of the paths.
        auto statement = Statement::prepare(connection, "SELECT filepath FROM files WHERE isselected = 1");
        if (!statement) return std::unexpected(std::move(statement.error()));
        return statement->collect([](const Statement& row) { return row.column_text(0); });
    });
}

std::expected<void, std::string> select_single(const DbHandle& db, std::string_view filepath,
                                               std::int32_t isselected) {
    // The value is stored as given, but the selection queries here count only 1 as selected. A
    // path without a row updates nothing and is no error.
    return db.with_connection([&](sqlite3* connection) {
        return execute(connection, "UPDATE files SET isselected = ? WHERE filepath = ?",
                       {std::int64_t{isselected}, filepath});
    });
}

std::expected<void, std::string> select_all(const DbHandle& db, std::int32_t isselected, std::int32_t isdone) {
    // The filter is written into the texts here, so isselected is the only value to bind in all
    // three cases.
    const std::string_view sql = isdone == 1   ? "UPDATE files SET isselected = ? WHERE isdone = 1"
                                 : isdone == 0 ? "UPDATE files SET isselected = ? WHERE isdone = 0"
                                               : "UPDATE files SET isselected = ?";
    return db.with_connection([&](sqlite3* connection) { return execute(connection, sql, {std::int64_t{isselected}}); });
}

}  // namespace lexin
