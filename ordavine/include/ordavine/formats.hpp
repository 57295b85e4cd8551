#pragma once
// Which container a picture is handled as, decided from its file name alone.
#include <optional>
#include <string_view>

#include "ordavine/errors.hpp"

namespace ordavine {

enum class ImageFormat { Jpeg, Png };

// The format a file extension names, in any case: Jpeg for "jpg" and "jpeg",
// Png for "png"; none for anything else, text that is not UTF-8 included.
std::optional<ImageFormat> format_of_extension(std::string_view extension);

// The media type of a picture in `format`: "image/jpeg" or "image/png", and
// "application/octet-stream" for a file of no known format.
std::string_view media_type_of(std::optional<ImageFormat> format);

// Jpeg for the extensions jpg and jpeg, Png for png (any case); otherwise
// UnsupportedFormat with the lower-cased extension, or "unknown" without one.
Result<ImageFormat> detect_format(std::string_view path);

}  // namespace ordavine
