#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "services/picture.hpp"

namespace lexin {

// What a decoder gives: the picture, possibly already reduced while decoding,
// and the full size its header declared.
struct DecodedPicture {
    Picture picture;
    PictureSize full_size;
};

// The size the caller will finally scale a picture of the given full size to;
// a decoder that can reduce cheaply while decoding stays at or above twice it.
using TargetSizeFn = PictureSize (*)(PictureSize);

std::expected<DecodedPicture, std::string> decode_jpeg(std::string_view bytes, TargetSizeFn target_size);
std::expected<DecodedPicture, std::string> decode_png(std::string_view bytes);

// Reads and decodes the picture at `path` with the decoder its extension names
// (case-insensitive "jpg", "jpeg" or "png"); the content is not sniffed.
// The error text is the decoder's own.
std::expected<DecodedPicture, std::string> decode_picture_file(const std::string& path, TargetSizeFn target_size);

}  // namespace lexin
