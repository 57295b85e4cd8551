#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "json/json_text.hpp"
#include "shell/shell.hpp"

namespace lexin::testing {

// Runs the GTK main loop until `done` holds or the time runs out; gives whether it held.
template <class Predicate>
bool spin_until(Predicate done, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs an async function body in the page and gives its result as JSON, or
// {"script_error": text} when it throws or does not finish within 20 s.
json::Json run_page_script(WebKitWebView* view, const std::string& body);

// The main of a window test: `prepare` runs before the shell starts, given a
// fresh scratch folder (also the data folder's home); `checks` runs once the
// window's first page has loaded, then the window closes. Gives the exit status:
// non-zero when a check failed. Usage: NAME ARTIFACT_FOLDER.
struct WindowTest {
    lexin::shell::PageAnswer answer;
    std::function<void(const std::filesystem::path& scratch)> prepare;
    std::function<void(lexin::shell::Shell&, const std::filesystem::path& artifacts,
                       const std::filesystem::path& scratch)> checks;
    unsigned time_limit_s;  // never hang the test run
};
int run_window_test(int argc, char** argv, const WindowTest& test);

// Prints "[PASS] name" or "[FAIL] name: detail" and counts the failures.
void check(bool ok, const std::string& name, const std::string& detail = "");
int failed_checks();

// Writes a 1x1 PNG picture.
void write_tiny_png(const std::filesystem::path& file);

// Input as the window system delivers it: a left click at (x, y) of the
// widget, a key pressed and released with the widget's window focused.
void click(GtkWidget* widget, int x, int y);
void send_key(GtkWidget* widget, guint keyval, GdkModifierType modifiers = GdkModifierType(0));
// Makes the widget's window the focused one and the widget its focus.
void give_focus(GtkWidget* widget);

// The open dialog window with this title, if any.
GtkWidget* find_dialog(const std::string& title);

// Waits for the folder picker that the page's "打开文件夹" opens and chooses
// `folder` in it; gives whether the picker came.
bool choose_in_folder_picker(const std::filesystem::path& folder);

// Saves what the window shows as a PNG file (the folder is created); gives whether it was written.
bool save_window_png(GtkWindow* window, const std::filesystem::path& file);

}  // namespace lexin::testing
