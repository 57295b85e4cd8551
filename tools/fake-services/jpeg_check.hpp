#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace fake_services {

struct PictureSize {
    unsigned width = 0;
    unsigned height = 0;
};

// Standard padded Base64 only: no blanks, no line breaks, no URL alphabet.
std::expected<std::string, std::string> decode_base64(std::string_view text);

// Decodes the whole JPEG with libjpeg, as an independent reader of what the
// program encoded; a warning about corrupt data counts as a failure.
std::expected<PictureSize, std::string> decode_jpeg(std::string_view bytes);

}  // namespace fake_services
