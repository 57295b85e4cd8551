#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_text.hpp"
#include "library/sqlite_service.hpp"

namespace lexin {

// A picture's row as the import writes it, and one exported row. What is
// absent is stored as NULL, except the keywords ("") and the five flags
// (iskeywords 1, the others 0). Callers name only the fields they have:
//   NewFileRecord{.file = "a.jpg", .filepath = "/p/a.jpg"}
struct NewFileRecord {
    std::string file{};
    std::string filepath{};
    std::optional<std::int32_t> imagewidth{};
    std::optional<std::int32_t> imageheight{};
    std::optional<std::string> mimetype{};
    std::optional<std::string> filetype{};
    std::optional<std::vector<std::string>> keywords{};
    std::optional<std::string> title{};
    std::optional<std::string> description{};
    std::optional<std::string> usercomment{};
    std::optional<std::int32_t> iskeywords{};
    std::optional<std::int32_t> enorcn{};
    std::optional<std::int32_t> isgetty{};
    std::optional<std::int32_t> isdone{};
    std::optional<std::int32_t> isselected{};
    std::optional<std::int32_t> method{};
};

// The method a finished record is stored with, worked out from its own flags
// before defaults apply; the record's `method` where the rule says nothing.
std::optional<std::int32_t> stored_method(const NewFileRecord& record);

// Adds the record's row, replacing the row with the same `filepath` (which
// then gets a new, larger id). Gives the new row's id. The caller holds the
// database lock.
std::expected<std::int64_t, std::string> insert_file(const DbHandle& db, NewFileRecord record);

// Sets the columns named by the update object's members on the row of
// `filepath`; anything but an object, unknown members and values of the
// wrong kind change nothing. A path with no row is no error.
std::expected<void, std::string> update_file_from_json(const DbHandle& db, json::Json update,
                                                       const std::string& filepath);

// The row of `filepath` (exact bytes), absent when there is none.
std::expected<std::optional<FileRecord>, std::string> get_file_by_path(const DbHandle& db,
                                                                       std::string_view filepath);

// The first row whose `file` is `name` (exact bytes), absent when there is
// none. The caller holds the database lock.
std::expected<std::optional<FileRecord>, std::string> get_file_by_name(const DbHandle& db, std::string_view name);

}  // namespace lexin
