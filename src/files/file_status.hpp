#pragma once

#include <sys/stat.h>

#include <expected>
#include <string>

namespace lexin {

// Why a picture's status could not be had: the first query failing means the
// file is not there; the second failing (only after the first succeeded)
// carries the system error text.
struct FileStatusFailure {
    bool first_query = true;
    std::string system_error;
};

// Queries the status of `path` twice, following symbolic links, as the
// picture checks do before they use a file.
std::expected<struct stat, FileStatusFailure> query_file_status_twice(const std::string& path);

}  // namespace lexin
