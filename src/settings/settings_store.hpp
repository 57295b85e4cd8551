#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app_handle.hpp"

namespace lexin {

// How long a store waits after the last change before it writes its file.
inline constexpr std::chrono::milliseconds settings_auto_save_delay{100};

// The store kept in the JSON file at `path`: the first opening in the run
// reads the file (a missing or unreadable one gives an empty store), every
// later opening gives the same store. The file is written as a side file
// renamed over it, readable by the user alone.
std::expected<std::shared_ptr<SettingsStore>, std::string> open_settings_store(
    const std::filesystem::path& path);

// The store named `file_name` in `folder`, as AppHandle::open_store gives it;
// the name must be a plain file name, not a path.
std::expected<std::shared_ptr<SettingsStore>, std::string> open_store_in(const std::filesystem::path& folder,
                                                                         std::string_view file_name);

// Writes the pending changes of every open store now; the program calls it
// when it ends, so that a change made just before is not lost.
void flush_settings_stores();

}  // namespace lexin
