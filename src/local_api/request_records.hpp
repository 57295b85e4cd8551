#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_reader.hpp"

namespace lexin::local_api {

// The JSON bodies of the server's POST routes. Each is read strictly (see
// json/record_reader.hpp): an object, or an array of the values in the order
// below; other members are ignored, a repeated member is refused.
struct FilenameRequest {
    std::string filename;
};

struct DebugGetFilesRequest {
    std::string folder_path;
};

struct DebugOpenFolderRequest {
    std::string folder_path;
};

struct DebugEmitProgressRequest {
    std::int32_t processed = 0;
    std::int32_t total = 0;
};

// Reads a whole body as `Request`; blanks may surround it.
template <class Request>
json::JsonResult<Request> read_request(std::string_view body);

}  // namespace lexin::local_api
