/*
 * Answers the page's calls on the `files` table. Each command reads its arguments, runs one
 * operation through with_database, and passes the result to a shared helper that either fails the
 * call with the database's text or builds the JSON answer. The JSON is built from values the
 * operation returned, after with_database has come back, so the building needs no database handle.
 * The two single-row lookups share a second helper and differ only in a last touch on the row
 * object.
 */
#include "commands/library_commands.hpp"

#include "library/sqlite_service.hpp"
#include "library/sqlite_service_listing.hpp"
#include "library/sqlite_service_rows.hpp"

namespace lexin {

namespace {

// Turns an operation's result into the reply, with `answer` building the
// success value; a database error fails the call with its text.
template <class Result, class Answer>
Reply reply_with(Result&& result, Answer answer) {
    // The error is moved out even when the caller passed a named variable, so a result must not be
    // used again after this call.
    if (!result) return std::unexpected(std::move(result.error()));
    // An operation that yields no value has nothing to hand to `answer`, so it is called without
    // arguments. The choice has to be made at compile time, since passing `*result` of a void
    // result would not compile.
    if constexpr (std::is_void_v<typename std::remove_cvref_t<Result>::value_type>) return answer();
    else return answer(*result);
}

json::Json answer_true() { return json::Json(true); }

// The row object of the row of `filepath`, {} when there is none.
template <class Shape>
Reply one_row_reply(CommandContext& call, Shape shape) {
    auto args = call.args.read(Arg::Path{"filepath"});
    if (!args) return std::unexpected(std::move(args.error()));
    auto [filepath] = std::move(*args);
    // The result has three outcomes: an error, success without a row, and success with a row. The
    // helper below deals with the error, the lambda with the other two.
    auto found = with_database([&](const DbHandle& db) { return get_file_by_path(db, filepath); });
    return reply_with(found, [&](const std::optional<FileRecord>& record) {
        if (!record) return json::Json::object();
        json::Json row = row_object(*record);
        // `shape` runs last and may change the finished row object; it also gets the record, where
        // a missing value can still be told from an empty one.
        shape(*record, row);
        return row;
    });
}

}  // namespace

Reply drop_table_command(CommandContext&) {
    return reply_with(with_database([](const DbHandle& db) { return drop_table(db); }), answer_true);
}

Reply get_single_file_by_path_command(CommandContext& call) {
    // Does nothing to the row, so the page gets it just as row_object made it.
    return one_row_reply(call, [](const FileRecord&, json::Json&) {});
}

Reply get_data_to_edit_command(CommandContext& call) {
    return one_row_reply(call, [](const FileRecord& record, json::Json& row) {
        // The replacement is the two-character text "{}", not a JSON object, so the field stays a
        // string that parses as JSON. A stored empty text counts as present and is left alone.
        if (!record.usercomment) row["usercomment"] = "{}";
    });
}

Reply load_from_sqlite_command(CommandContext& call) {
    auto args = call.args.read(Arg::I32{"page"}, Arg::I32{"isdone"}, Arg::I32{"pagesize"});
    if (!args) return std::unexpected(std::move(args.error()));
    auto [page, isdone, pagesize] = *args;
    // All three numbers go to the query as the page sent them; no range check on the page or its
    // size happens here.
    auto records = with_database([&](const DbHandle& db) { return load_from_sqlite(db, page, isdone, pagesize); });
    return reply_with(records, [](const std::vector<FileRecord>& rows) {
        json::Json list = json::Json::array();
        for (const FileRecord& record : rows) list.push_back(row_object(record));
        return list;
    });
}

Reply get_count_by_page_command(CommandContext& call) {
    auto args = call.args.read(Arg::I32{"isdone"}, Arg::I32{"pagesize"});
    if (!args) return std::unexpected(std::move(args.error()));
    auto [isdone, pagesize] = *args;
    auto counts = with_database([&](const DbHandle& db) { return count_pages(db, isdone, pagesize); });
    return reply_with(counts, [](const std::vector<std::int64_t>& numbers) {
        json::Json list = json::Json::array();
        // Wraps each number in an object of its own: 1 and 2 become
        // [{"pagenumber":1},{"pagenumber":2}]. No numbers give an empty array.
        for (std::int64_t number : numbers) list.push_back(json::Json{{"pagenumber", number}});
        return list;
    });
}

Reply get_files_number_by_conditions_command(CommandContext& call) {
    auto args = call.args.read(Arg::I32{"isdone"});
    if (!args) return std::unexpected(std::move(args.error()));
    auto [isdone] = *args;
    return reply_with(with_database([&](const DbHandle& db) { return count_files(db, isdone); }),
                      [](std::int64_t count) { return json::Json(count); });
}

Reply get_selected_files_number_command(CommandContext&) {
    return reply_with(with_database(count_selected_files), [](std::int64_t count) { return json::Json(count); });
}

Reply select_single_update_command(CommandContext& call) {
    auto args = call.args.read(Arg::Path{"filepath"}, Arg::I32{"isselected"});
    if (!args) return std::unexpected(std::move(args.error()));
    auto [filepath, isselected] = std::move(*args);
    // Answers true whenever the operation reports no error; the answer does not say whether a row
    // had that path.
    return reply_with(with_database([&](const DbHandle& db) { return select_single(db, filepath, isselected); }),
                      answer_true);
}

Reply select_all_update_command(CommandContext& call) {
    auto args = call.args.read(Arg::I32{"isselected"}, Arg::I32{"isdone"});
    if (!args) return std::unexpected(std::move(args.error()));
    // Both values are plain 32-bit integers, so swapping them in the call below would compile and
    // tick the wrong rows.
    auto [isselected, isdone] = *args;
    return reply_with(with_database([&](const DbHandle& db) { return select_all(db, isselected, isdone); }),
                      answer_true);
}

Reply get_selected_file_paths_command(CommandContext&) {
    // Without a ticked row this answers an empty array, not null.
    return reply_with(with_database(selected_file_paths),
                      [](const std::vector<std::string>& paths) { return json::Json(paths); });
}

}  // namespace lexin
