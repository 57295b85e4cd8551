#pragma once

#include <optional>
#include <string>
#include <string_view>

// Paths travel between the page and the native side as text; these helpers
// take them apart the way the page's paths are meant: "/" separates
// components, a trailing "/" or "." component names the same thing.
namespace lexin {

// `folder` and `name` joined by one "/"; none is added when `folder` is empty
// or already ends with "/".
std::string join_path(std::string_view folder, std::string_view name);

// The last normal component of `path`; none for "", "/", or a path ending in "..".
std::optional<std::string_view> file_name(std::string_view path);

// `path` without its last normal component (and without the separators
// before it); "" for a one-component relative path, "/" for a file at the root.
// Only meaningful when file_name(path) has a value.
std::string_view parent_path(std::string_view path);

// The text after the last "." of a file name; none for a name without ".",
// for "..", and for a name whose only "." is its first character (".jpg").
// "name." has the empty extension.
std::optional<std::string_view> file_extension(std::string_view name);

}  // namespace lexin
