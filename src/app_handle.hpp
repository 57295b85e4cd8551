#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct FileFilter {
    std::string name;                     // "CSV 文件"
    std::vector<std::string> extensions;  // {"csv"}
};

struct SavePanel {
    std::string title;
    std::string default_name;
    std::vector<FileFilter> filters;
};

struct MessageBox {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;  // empty: one "OK" button
};

// The one seam between the native core and the user interface. The desktop
// shell implements it with GTK on the main thread; tests and the command
// runner implement it with scripted answers. Every method may be called from
// any thread; the dialogs block the calling worker until they close.
class AppHandle {
public:
    virtual ~AppHandle() = default;

    // Sends an event to the page's listeners; the caller neither waits nor learns of failure.
    virtual void emit(std::string_view event, const json::Json& payload) = 0;

    // The folder picker; nothing when the user cancels. The path is given as
    // text, invalid UTF-8 replaced.
    virtual std::optional<std::string> pick_folder(std::string_view title) = 0;

    // The save panel; nothing when the user cancels.
    virtual std::optional<std::string> pick_save_path(const SavePanel& panel) = 0;

    // A native message box; gives the index of the pressed button.
    virtual int show_message(const MessageBox& box) = 0;

    // Opens a URL in the default browser.
    virtual std::expected<void, std::string> open_url(std::string_view url) = 0;

    // The application's data folder ($XDG_DATA_HOME/com.brelvanto.lexinharbour);
    // not created here.
    virtual std::filesystem::path data_dir() const = 0;

    // The settings store kept in `file_name` inside the data folder; one store
    // per file for the whole run, shared by every caller.
    virtual std::expected<std::shared_ptr<SettingsStore>, std::string> open_store(
        std::string_view file_name) = 0;
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

}  // namespace lexin
