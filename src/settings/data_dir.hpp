#pragma once

#include <filesystem>

namespace lexin {

inline constexpr const char* app_identifier = "com.brelvanto.lexinharbour";

// $XDG_DATA_HOME/com.brelvanto.lexinharbour, with ~/.local/share standing in
// for an unset or relative XDG_DATA_HOME. Creates nothing.
std::filesystem::path default_data_dir();

}  // namespace lexin
