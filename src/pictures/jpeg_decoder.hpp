#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "pictures/picture.hpp"

namespace lexin {

// Decodes a JPEG, first reducing by DCT scaling down to no less than twice
// the wanted size, then resampling to it.
std::expected<Picture, std::string> decode_jpeg(std::string_view bytes, TargetSizeFn target_size);

}  // namespace lexin
