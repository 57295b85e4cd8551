#pragma once

#include <optional>
#include <string_view>

namespace lexin {

enum class PictureFormat { jpeg, png };

// The format a file extension names, case-insensitively: "jpg" and "jpeg" for
// JPEG, "png" for PNG; none for anything else.
std::optional<PictureFormat> picture_format_of_extension(std::string_view extension);

}  // namespace lexin
