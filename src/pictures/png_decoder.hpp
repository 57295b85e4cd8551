#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "pictures/picture.hpp"

namespace lexin {

// Decodes a PNG of any colour type and bit depth (interlaced too) to 8-bit
// grey or RGB at the wanted size.
std::expected<Picture, std::string> decode_png(std::string_view bytes, TargetSizeFn target_size);

}  // namespace lexin
