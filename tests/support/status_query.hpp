#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "runtime/file_status.hpp"

namespace fixtures {

// Stands in for the system's status query where code queries a file's status
// twice: it answers as the system does and removes the file right after its
// first answer, so the second query meets a file gone in between.
inline int status_queries = 0;
inline std::expected<struct stat, int> removing_after_first_query(const std::string& path) {
    auto status = lexin::query_file_status(path);
    if (++status_queries == 1) std::filesystem::remove(path);
    return status;
}

}  // namespace fixtures
