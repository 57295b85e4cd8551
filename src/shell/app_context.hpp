#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/web_files/web_files.hpp"

namespace lexin::shell {

// Answers one request of the page protocol: (URL path, page origin).
using PageAnswer = std::function<webfiles::WebResponse(std::string_view url_path, std::string_view origin)>;

struct WindowConfig {
    std::string label = "main";
    std::string start_page = "index.html";
    std::string title;
    int width = 1650;
    int height = 1000;
    int min_width = 1650;  // the window can grow but never shrink below its first size
    int min_height = 1000;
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
