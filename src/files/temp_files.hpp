#pragma once

#include <expected>
#include <string>

namespace lexin {

// Temporary copies of pictures are files whose names end in "_exiftool_temp";
// this program makes none itself, it only clears them away.
struct TempFileOutcome {
    bool success = false;
    std::string message;
};

// Removes `picture_path` + "_exiftool_temp" (never the picture itself). A
// missing copy is an outcome; a failed removal gives the system error text.
std::expected<TempFileOutcome, std::string> delete_temp_file_of(const std::string& picture_path);

// Removes every entry of `folder` whose UTF-8 name ends in "_exiftool_temp"
// (not recursive, case-sensitive) and counts the removals that succeeded.
// A folder that cannot be listed gives the system error text.
std::expected<TempFileOutcome, std::string> delete_temp_files_in(const std::string& folder);

}  // namespace lexin
