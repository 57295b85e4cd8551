/*
 * Turns an image file into the base64 text of a JPEG: status check, decoding, JPEG encoding and
 * base64 run in turn, and the first step that fails ends the work with its error text.
 */
#include "services/image_to_base64.hpp"

#include "services/file_status.hpp"
#include "services/jpeg_encoder.hpp"
#include "services/picture_decoder.hpp"
#include "services/thumbnail_size.hpp"
#include "utils/base64.hpp"

namespace lexin {

std::expected<EncodedImage, std::string> image_to_base64(const std::string& path) {
    const auto status = query_file_status_twice(path);
    if (!status) {
        // A failure of the first query reads as not found whatever its cause; a later one shows
        // the system's text.
        if (status.error().first_query) return std::unexpected("Image file not found: " + path);
        return std::unexpected("Failed to read file metadata: " + status.error().system_error);
    }
    if (status->st_size == 0) return std::unexpected("Image file is empty: " + path);

    // Decoding gives the picture already scaled to its thumbnail size.
    const auto picture = decode_picture_file(path, &thumbnail_size);
    if (!picture)
        return std::unexpected("Failed to open image '" + path + "': " + picture.error() +
                               ". The file may be corrupted or in an unsupported format.");
    auto jpeg = encode_jpeg(*picture, 75);
    if (!jpeg) return std::unexpected(jpeg.error());
    // A PNG source gets this type too, since its pixels were re-encoded as JPEG above.
    return EncodedImage{base64_encode(*jpeg), "image/jpeg"};
}

}  // namespace lexin
