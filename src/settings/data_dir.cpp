#include "settings/data_dir.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace lexin {

namespace {

std::filesystem::path home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

}  // namespace

std::filesystem::path default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base = (xdg && *xdg && xdg[0] == '/') ? std::filesystem::path(xdg)
                                                               : home_dir() / ".local" / "share";
    return base / app_identifier;
}

}  // namespace lexin
