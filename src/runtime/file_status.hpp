#pragma once

#include <sys/stat.h>

#include <expected>
#include <string>

namespace lexin {

// The status of `path`, following symbolic links, or the error number of the
// failed query (the picture checks report a first failure as the file not
// being there, a second as the system's error text).
std::expected<struct stat, int> query_file_status(const std::string& path);

// How the picture checks query a file's status: query_file_status, or in
// tests a query that changes the file between two queries.
using FileStatusQuery = std::expected<struct stat, int> (*)(const std::string& path);

}  // namespace lexin
