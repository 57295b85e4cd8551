#include "runtime/file_status.hpp"

namespace lexin {

std::optional<struct stat> query_file_status(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

}  // namespace lexin
