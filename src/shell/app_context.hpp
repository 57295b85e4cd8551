#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/rules/window_size.hpp"
#include "shell/web_files/web_files.hpp"

namespace lexin::shell {

// Answers one request of the page protocol: (URL path, page origin).
using PageAnswer = std::function<webfiles::WebResponse(std::string_view url_path, std::string_view origin)>;

struct WindowConfig {
    std::string label = "main";
    std::string start_page = "index.html";
    std::string title;
    // The window can grow but never shrink below its first size, unless the
    // screen is too small for it (fit_window).
    WindowSizes sizes{.first = {1650, 1000}, .least = {1650, 1000}};
    bool center = true;
};

// Everything the shell needs to know about the program, fixed at build time.
struct AppContext {
    std::string identifier;
    std::string product_name;
    std::string version;
    std::string description;
    WindowConfig window;
    PageAnswer answer_page;  // the embedded page files
};

// Builds the context from constants and the embedded page files alone.
AppContext build_app_context(PageAnswer answer_page);

}  // namespace lexin::shell
