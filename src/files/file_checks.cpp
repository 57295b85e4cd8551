#include "files/file_checks.hpp"

#include "runtime/os_error.hpp"

namespace lexin {

std::expected<void, std::string> check_file_writable(const std::string& path, FileStatusQuery query) {
    if (!query(path)) return std::unexpected("文件不存在: " + path);
    // Asked again for the mode itself: a file that went or became unreadable
    // since the first answer is named by the system's own reason.
    const auto status = query(path);
    if (!status) return std::unexpected("无法读取文件元数据: " + os_error_text(status.error()));
    if ((status->st_mode & S_IWUSR) == 0) return std::unexpected("文件没有写入权限: " + path);
    return {};
}

}  // namespace lexin
