#include "files/file_checks.hpp"

#include "runtime/file_status.hpp"

namespace lexin {

std::expected<void, std::string> check_file_writable(const std::string& path) {
    const auto status = query_file_status(path);
    if (!status) return std::unexpected("文件不存在: " + path);
    if ((status->st_mode & S_IWUSR) == 0) return std::unexpected("文件没有写入权限: " + path);
    return {};
}

}  // namespace lexin
