#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace lexin {

// The status of `path`, following symbolic links; none when it cannot be had
// (the picture checks then report the file as not there).
std::optional<struct stat> query_file_status(const std::string& path);

}  // namespace lexin
