/*
 * Finds the folder for the program's data and replaces files in it. The folder comes from the
 * environment, with the user database and then the root folder as fallbacks for the home
 * directory; nothing here creates it.
 */
#include "settings/data_dir.hpp"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ordavine/replace_file.hpp"
#include "runtime/log.hpp"

namespace lexin {

namespace {

std::filesystem::path home_dir() {
    // An empty HOME counts as unset, since it would turn the data folder into a relative path.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// Expects a node that is neither a regular file nor a folder, so what is left at the end is a
// block or character device.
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

std::expected<void, std::string> replace_data_file(const std::filesystem::path& path, std::string_view content,
                                                   std::string_view what) {
    // Only for the warning: whatever stands there when the new file is
    // renamed over the name is replaced alike.
    struct stat found {};
    // Looked up before the write, because afterwards the name holds a regular file. lstat reports
    // a link itself, where stat would report its target.
    const bool stray = ::lstat(path.c_str(), &found) == 0 && !S_ISREG(found.st_mode) && !S_ISDIR(found.st_mode);
    if (auto written = ordavine::replace_name(path.native(), content, 0600); !written)
        return std::unexpected(written.error().text());
    // Warns only after the write succeeded, as the text says the node is replaced.
    if (stray)
        log::warn(std::string(what) + " " + path.string() + " was " + kind_of_node(found.st_mode) +
                  ", not a regular file; it is replaced");
    return {};
}

}  // namespace lexin
