#pragma once
// Which container a picture is handled as, decided from its file name alone.
#include <string_view>

#include "ordavine/errors.hpp"

namespace ordavine {

enum class ImageFormat { Jpeg, Png };

// Jpeg for the extensions jpg and jpeg, Png for png (any case); otherwise
// UnsupportedFormat with the lower-cased extension, or "unknown" without one.
Result<ImageFormat> detect_format(std::string_view path);

}  // namespace ordavine
