#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_text.hpp"

namespace lexin {

// The SHA-1 digest of `bytes` as 40 lower-case hexadecimal digits; none
// when the digest cannot be made.
std::optional<std::string> sha1_hex(std::string_view bytes);

// The path a stored picture path is renamed to: same folder, the file name
// replaced by the SHA-1 of the whole stored path text, the extension kept
// (dropped when empty). None for a path without a normal file name, or when
// the digest cannot be made.
std::optional<std::string> sha_renamed_path(std::string_view stored_path);

// Renames the file at `stored_path` to its SHA-1 name and gives its result
// entry: {"filePath": new path, "status": "success"}, or {"filePath": stored
// path, "message": why, "status": "error"}. Only a regular file is renamed
// (a FIFO, a device or a looping link is an error entry with its reason), and
// a file already at the new name is never replaced: the clash becomes an
// error entry.
json::Json rename_to_sha(const std::string& stored_path);

}  // namespace lexin
