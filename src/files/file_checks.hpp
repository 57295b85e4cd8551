#pragma once

#include <expected>
#include <string>

#include "runtime/file_status.hpp"

namespace lexin {

// Whether the picture at `path` exists and its owner-write bit is set, since
// the generated texts are later written back into it. Only that bit is
// tested: not ownership, group or other bits, nor the kind of file. The
// status is queried twice: first whether the file is there, then its mode.
std::expected<void, std::string> check_file_writable(const std::string& path,
                                                     FileStatusQuery query = &query_file_status);

}  // namespace lexin
