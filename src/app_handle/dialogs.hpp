#pragma once

#include <string>
#include <vector>

namespace lexin {

// What the user interface's dialogs are asked to show.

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

}  // namespace lexin
