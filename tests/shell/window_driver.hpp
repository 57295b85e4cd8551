#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "json/json_text.hpp"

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

// Saves what the window shows as a PNG file (the folder is created); gives whether it was written.
bool save_window_png(GtkWindow* window, const std::filesystem::path& file);

}  // namespace lexin::testing
