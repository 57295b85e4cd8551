#include "pictures/image_to_base64.hpp"

#include "pictures/base64.hpp"
#include "pictures/jpeg_encoder.hpp"
#include "pictures/picture_decoder.hpp"
#include "pictures/thumbnail_size.hpp"
#include "runtime/file_status.hpp"

namespace lexin {

std::expected<EncodedImage, std::string> image_to_base64(const std::string& path) {
    const auto status = query_file_status(path);
    if (!status) return std::unexpected("Image file not found: " + path);
    if (status->st_size == 0) return std::unexpected("Image file is empty: " + path);

    // Decoding gives the picture already scaled to its thumbnail size.
    const auto picture = decode_picture_file(path, &thumbnail_size);
    if (!picture)
        return std::unexpected("Failed to open image '" + path + "': " + picture.error() +
                               ". The file may be corrupted or in an unsupported format.");
    auto jpeg = encode_jpeg(*picture, 75);
    if (!jpeg) return std::unexpected(jpeg.error());
    return EncodedImage{base64_encode(*jpeg), "image/jpeg"};
}

}  // namespace lexin
