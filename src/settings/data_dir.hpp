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

// Writes `content` as a file the program keeps in its own data folder,
// readable by the user alone: a new file renamed over the name, so that
// whatever stands there at any moment (a symbolic link, a FIFO, a socket, a
// device node) is replaced, and a link is never followed nor what it names
// written. A node that was not a regular file is named in a warning that
// calls the file `what`. A folder there is refused; the error is the
// system's text.
std::expected<void, std::string> replace_data_file(const std::filesystem::path& path, std::string_view content,
                                                   std::string_view what);

}  // namespace lexin
