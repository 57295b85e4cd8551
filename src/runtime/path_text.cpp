/*
 * Takes paths apart purely as text, without asking the file system. file_name and parent_path both
 * cut the tail with trim_tail first, so they split at the same slash. The views returned point
 * into the caller's path and must not outlive it.
 */
#include "runtime/path_text.hpp"

namespace lexin {

namespace {

// `path` without trailing separators and trailing "." components.
std::string_view trim_tail(std::string_view path) {
    // Removing one tail can uncover another: "a/b//./" becomes "a/b//.", then "a/b/", then "a/b".
    for (;;) {
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        if (path == ".") return {};
        if (!path.ends_with("/.")) return path;
        path.remove_suffix(2);
    }
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}

std::optional<std::string_view> file_name(std::string_view path) {
    const std::string_view trimmed = trim_tail(path);
    const std::size_t slash = trimmed.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "..") return std::nullopt;
    return name;
}

std::string_view parent_path(std::string_view path) {
    const std::string_view trimmed = trim_tail(path);
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return {};
    std::string_view parent = trimmed.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    // An empty parent means the last slash was the first character, as in "/a", so that slash is
    // returned as the root.
    return parent.empty() ? trimmed.substr(0, 1) : parent;
}

std::optional<std::string_view> file_extension(std::string_view name) {
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace lexin
