/*
 * Lets worker threads use GTK dialogs as if they were plain blocking calls. A picker or message
 * call hands its dialog to the main loop through wait_for_main and sleeps until the dialog's
 * response handler calls `done`, so the loop has to keep running meanwhile. On the main thread the
 * pickers return nothing and a message returns 0, while a URL is opened directly. The two
 * remembered folders are touched only inside main-thread jobs and so need no lock.
 */
#include "shell/gtk_app_handle.hpp"

#include <cstdio>

#include "ordavine/utf8.hpp"
#include "settings/data_dir.hpp"
#include "settings/settings_store.hpp"
#include "shell/browser_opener.hpp"
#include "shell/main_thread.hpp"
#include "shell/message_dialog.hpp"

namespace lexin::shell {

namespace {

using PathAnswer = std::optional<std::string>;

// Shows a file chooser and hands its answer to `done` when it closes.
void run_chooser(GtkFileChooserNative* chooser, std::function<void(PathAnswer)> done) {
    // The response comes after this function has returned, so the callback lives on the heap. The
    // handler deletes it and drops the reference the caller got when creating the chooser, so it
    // must run only once.
    auto* callback = new std::function<void(PathAnswer)>(std::move(done));
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         auto* answer = static_cast<std::function<void(PathAnswer)>*>(data);
                         // Stays empty when the user cancels or the choice has no local path. The
                         // callback runs in either case, because the waiting worker wakes only
                         // when it is answered.
                         PathAnswer path;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
                             if (chosen) path = ordavine::decode_utf8_lossy(chosen);
                             g_free(chosen);
                         }
                         (*answer)(std::move(path));
                         delete answer;
                         g_object_unref(dialog);
                     }),
                     callback);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

GtkAppHandle::GtkAppHandle(GtkWindow* window, CommandBridge* bridge) : window_(window), bridge_(bridge) {}

void GtkAppHandle::emit(std::string_view event, const json::Json& payload) {
    // From a worker the job runs after this call may have returned, so it owns copies of the name
    // and of the payload's text. The bridge is only pointed to and must outlive queued jobs.
    run_on_main([bridge = bridge_, event = std::string(event), text = json::to_text(payload)] {
        bridge->deliver(event, text);
    });
}

std::optional<std::string> GtkAppHandle::pick_folder(std::string_view title) {
    if (on_main_thread()) return std::nullopt;  // a dialog waits on a worker, never on the event loop
    return wait_for_main<PathAnswer>([this, title = std::string(title)](auto done) {
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
            title.c_str(), window_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        run_chooser(chooser, [this, done = std::move(done)](PathAnswer folder) {
            // A cancelled dialog keeps the folder chosen earlier, which pick_save_path starts from
            // until an export has been saved.
            if (folder) pictures_folder_ = *folder;
            done(std::move(folder));
        });
    });
}

// An export is saved where the last one went, or else beside the pictures it
// lists; the program's working folder means nothing to the user.
std::optional<std::string> GtkAppHandle::pick_save_path(const SavePanel& panel) {
    if (on_main_thread()) return std::nullopt;
    return wait_for_main<PathAnswer>([this, panel](auto done) {
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(panel.title.c_str(), window_,
                                                                    GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
        const std::string& start = export_folder_.empty() ? pictures_folder_ : export_folder_;
        if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
        if (!panel.default_name.empty())
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), panel.default_name.c_str());
        for (const FileFilter& filter : panel.filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            // Extensions come without their dot: "csv" becomes the pattern "*.csv".
            for (const std::string& extension : filter.extensions)
                gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), gtk_filter);
        }
        run_chooser(chooser, [this, done = std::move(done)](PathAnswer path) {
            // Keeps the folder, not the file: after saving /home/a/list.csv the next save dialog
            // starts in /home/a.
            if (path) export_folder_ = std::filesystem::path(*path).parent_path().string();
            done(std::move(path));
        });
    });
}

int GtkAppHandle::show_message(const MessageBox& box) {
    if (on_main_thread()) return 0;
    return wait_for_main<int>(
        [window = window_, box](auto done) { show_message_dialog(window, box, std::move(done)); });
}

std::expected<void, std::string> GtkAppHandle::open_url(std::string_view url) {
    if (on_main_thread()) return open_in_browser(url);
    using Opened = std::expected<void, std::string>;
    // Unlike the dialogs, this job calls `done` before it ends, so the worker waits for no later
    // signal.
    return wait_for_main<Opened>([url = std::string(url)](auto done) { done(open_in_browser(url)); });
}

std::filesystem::path GtkAppHandle::data_dir() const { return default_data_dir(); }

std::expected<std::shared_ptr<SettingsStore>, std::string> GtkAppHandle::open_store(std::string_view file_name) {
    return open_store_in(data_dir(), file_name);
}

}  // namespace lexin::shell
