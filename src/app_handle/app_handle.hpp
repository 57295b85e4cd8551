#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle/dialogs.hpp"
#include "json/json_text.hpp"
#include "settings/settings_store.hpp"

namespace lexin {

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
