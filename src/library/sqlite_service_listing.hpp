#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "library/sqlite_service.hpp"

namespace lexin {

// Paging, counting and selection on `files`. The done filter: `isdone` 1 or 0
// chooses the rows with that `isdone`, any other value chooses every row.
// Every operation holds the connection lock for its SQL only; the caller holds
// the database lock.

// One page (counted from 1) in list order: LOWER(file), then id. The offset is
// worked out in 64 bits, so an absurd page is simply empty.
std::expected<std::vector<FileRecord>, std::string> load_from_sqlite(const DbHandle& db, std::int32_t page,
                                                                     std::int32_t isdone, std::int32_t pagesize);

// The "pagenumber" of every result row (there is one): the row count divided
// by `pagesize`, rounded up. A page size of 0 fails on the NULL it gives.
std::expected<std::vector<std::int64_t>, std::string> count_pages(const DbHandle& db, std::int32_t isdone,
                                                                  std::int32_t pagesize);

std::expected<std::int64_t, std::string> count_files(const DbHandle& db, std::int32_t isdone);

// Rows whose `isselected` is exactly 1.
std::expected<std::int64_t, std::string> count_selected_files(const DbHandle& db);
std::expected<std::vector<std::string>, std::string> selected_file_paths(const DbHandle& db);

// Stores `isselected` on the row of `filepath`, or on every row under the done filter.
std::expected<void, std::string> select_single(const DbHandle& db, std::string_view filepath,
                                               std::int32_t isselected);
std::expected<void, std::string> select_all(const DbHandle& db, std::int32_t isselected, std::int32_t isdone);

}  // namespace lexin
