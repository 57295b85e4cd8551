#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "services/picture.hpp"

namespace lexin {

// The size the caller wants a picture of the given full size at. Decoders
// hand their rows straight to the Lanczos-3 resampler, so the full picture is
// never held whole; a JPEG decoder first reduces by DCT scaling, down to no
// less than twice the wanted size.
using TargetSizeFn = PictureSize (*)(PictureSize);

std::expected<Picture, std::string> decode_jpeg(std::string_view bytes, TargetSizeFn target_size);
std::expected<Picture, std::string> decode_png(std::string_view bytes, TargetSizeFn target_size);

// Reads and decodes the picture at `path` with the decoder its extension names
// (case-insensitive "jpg", "jpeg" or "png"); the content is not sniffed.
// The error text is the decoder's own.
std::expected<Picture, std::string> decode_picture_file(const std::string& path, TargetSizeFn target_size);

}  // namespace lexin
