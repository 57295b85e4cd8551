/*
 * Wraps stat so that a failure travels in the result as its errno value.
 */
#include "runtime/file_status.hpp"

#include <cerrno>

namespace lexin {

std::expected<struct stat, int> query_file_status(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::unexpected(errno);
    return status;
}

}  // namespace lexin
