#pragma once

#include <expected>
#include <string>

#include "pictures/picture.hpp"

namespace lexin {

// Reads and decodes the picture at `path` with the decoder its extension names
// (case-insensitive "jpg", "jpeg" or "png"); the content is not sniffed.
// The error text is the decoder's own.
std::expected<Picture, std::string> decode_picture_file(const std::string& path, TargetSizeFn target_size);

}  // namespace lexin
