#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_text.hpp"

namespace lexin {

// A persistent key-value store kept as one JSON file. Changes are saved to
// the file automatically shortly after the last change.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<json::Json> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, json::Json value) = 0;
    // Removes every key.
    virtual void clear() = 0;
    // Writes pending changes now; gives an error text when the file cannot be written.
    virtual std::expected<void, std::string> save() = 0;
};

// How long a store waits after the last change before it writes its file.
inline constexpr std::chrono::milliseconds settings_auto_save_delay{100};

// The store kept in the JSON file at `path`: the first opening in the run
// reads the file (a missing or unreadable one gives an empty store), every
// later opening gives the same store. The file is written as a side file
// renamed over its name, readable by the user alone: a link or anything else
// but a folder standing there is replaced, never written through.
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
