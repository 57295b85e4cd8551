#pragma once

#include <gtk/gtk.h>

#include "app_handle/app_handle.hpp"
#include "shell/command_bridge.hpp"

namespace lexin::shell {

// The application handle of the desktop program: dialogs run on the main
// thread while the calling worker waits, events go through the bridge.
class GtkAppHandle : public AppHandle {
public:
    GtkAppHandle(GtkWindow* window, CommandBridge* bridge);

    void emit(std::string_view event, const json::Json& payload) override;
    std::optional<std::string> pick_folder(std::string_view title) override;
    std::optional<std::string> pick_save_path(const SavePanel& panel) override;
    int show_message(const MessageBox& box) override;
    std::expected<void, std::string> open_url(std::string_view url) override;
    std::filesystem::path data_dir() const override;
    std::expected<std::shared_ptr<SettingsStore>, std::string> open_store(std::string_view file_name) override;

private:
    GtkWindow* window_;
    CommandBridge* bridge_;
    // Where the user last opened pictures and last saved an export. Main thread only.
    std::string pictures_folder_;
    std::string export_folder_;
};

}  // namespace lexin::shell
