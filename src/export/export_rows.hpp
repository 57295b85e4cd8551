#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "json/json_text.hpp"
#include "library/sqlite_service.hpp"
#include "library/sqlite_service_rows.hpp"

namespace lexin {

// One export row from a result row of "SELECT * FROM files": the row without
// its id, the stored keyword text split into its keywords. The keywords
// column is read first, then the others in table order; the first column that
// cannot be read fails the row with the database's conversion text.
std::expected<NewFileRecord, std::string> map_export_row(const Statement& row);

// The finished rows of one method group, sorted by file name without regard
// to ASCII case, then by id: 1 gives methods 1 and 4 (Getty), 2 gives method
// 2 (prompt), any other value methods 0 and 3 (normal). No partial list on a
// failure. The caller holds the database lock.
std::expected<std::vector<NewFileRecord>, std::string> get_done_file_data(const DbHandle& db, std::int32_t method);

// The object the page receives for one export row.
json::Json export_object(const NewFileRecord& row);

}  // namespace lexin
