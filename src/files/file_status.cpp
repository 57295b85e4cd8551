/*
 * Two stat calls in a row fill one buffer, and the failure's flag tells the caller which of them
 * failed.
 */
#include "files/file_status.hpp"

#include <cerrno>

#include "runtime/os_error.hpp"

namespace lexin {

std::expected<struct stat, FileStatusFailure> query_file_status_twice(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::unexpected(FileStatusFailure{true, os_error_text(errno)});
    // Overwrites the first answer, so success returns the later status.
    if (::stat(path.c_str(), &status) != 0) return std::unexpected(FileStatusFailure{false, os_error_text(errno)});
    return status;
}

}  // namespace lexin
