#include "settings/data_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/log.hpp"
#include "runtime/os_error.hpp"

namespace lexin {

namespace {

std::filesystem::path home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

const char* kind_of_node(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a device";
}

}  // namespace

std::filesystem::path default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base = (xdg && *xdg && xdg[0] == '/') ? std::filesystem::path(xdg)
                                                               : home_dir() / ".local" / "share";
    return base / app_identifier;
}

std::expected<void, std::string> clear_stray_node(const std::filesystem::path& path, std::string_view what) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) return {};
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error_text(errno));
    log::warn(std::string(what) + " " + path.string() + " was " + kind_of_node(status.st_mode) +
              ", not a regular file; it is replaced");
    return {};
}

}  // namespace lexin
