#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ordavine/formats.hpp"

namespace lexin {

// What a picture's path alone says of its type.
struct PathType {
    std::string file_type;                       // the extension upper-cased; "UNKNOWN" without a UTF-8 one
    std::optional<ordavine::ImageFormat> format;  // the container the extension names, if any
};

PathType type_of_path(std::string_view path);

}  // namespace lexin
