#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace lexin {

inline constexpr const char* app_identifier = "com.brelvanto.lexinharbour";

// $XDG_DATA_HOME/com.brelvanto.lexinharbour, with ~/.local/share standing in
// for an unset or relative XDG_DATA_HOME. Creates nothing.
std::filesystem::path default_data_dir();

// Makes way for a file that the program keeps in its own data folder and is
// about to write: a FIFO, socket, device node or symbolic link standing in its
// place holds nothing of the program's and would refuse the write for good, so
// that node is removed (never what a link names, never a device's content),
// with a warning that calls the file `what` and names it. A regular file and a
// folder are left as they are. Gives the system's error text when the node
// cannot be removed.
std::expected<void, std::string> clear_stray_node(const std::filesystem::path& path, std::string_view what);

}  // namespace lexin
