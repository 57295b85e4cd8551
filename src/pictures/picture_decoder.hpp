#pragma once

#include <expected>
#include <string>

#include "ordavine/formats.hpp"
#include "pictures/picture.hpp"

namespace lexin {

// A picture file's bytes, and the format its extension names.
struct PictureFile {
    ordavine::ImageFormat format = ordavine::ImageFormat::Jpeg;
    std::string bytes;
};

// Reads the picture at `path` whole, once its extension names a format
// (case-insensitive "jpg", "jpeg" or "png"); the content is not sniffed.
// Reading is kept apart from decoding so a caller can read under a lock and
// decode after releasing it. The error text is the decoder's own.
std::expected<PictureFile, std::string> read_picture_file(const std::string& path);

// Decodes a picture read by read_picture_file with the decoder of its format.
std::expected<Picture, std::string> decode_picture(const PictureFile& file, TargetSizeFn target_size);

}  // namespace lexin
