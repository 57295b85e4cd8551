#include "pictures/image_to_base64.hpp"

#include "pictures/base64.hpp"
#include "pictures/jpeg_encoder.hpp"
#include "pictures/orientation.hpp"
#include "pictures/thumbnail_size.hpp"
#include "runtime/file_status.hpp"

namespace lexin {

namespace {

std::string open_failure(const std::string& path, const std::string& reason) {
    return "Failed to open image '" + path + "': " + reason + ". The file may be corrupted or in an unsupported format.";
}

}  // namespace

std::expected<PictureToEncode, std::string> read_picture_to_encode(const std::string& path) {
    const auto status = query_file_status(path);
    if (!status) return std::unexpected("Image file not found: " + path);
    if (status->st_size == 0) return std::unexpected("Image file is empty: " + path);
    auto file = read_picture_file(path);
    if (!file) return std::unexpected(open_failure(path, file.error()));
    return PictureToEncode{path, std::move(*file)};
}

std::expected<EncodedImage, std::string> encode_picture(const PictureToEncode& picture) {
    // Decoding gives the picture already scaled to its thumbnail size, which
    // is the same whichever way the picture is then turned.
    auto decoded = decode_picture(picture.file, &thumbnail_size);
    if (!decoded) return std::unexpected(open_failure(picture.path, decoded.error()));
    // The service sees the picture standing as the photographer does.
    auto jpeg = encode_jpeg(upright(std::move(*decoded), exif_orientation(picture.file)), 75);
    if (!jpeg) return std::unexpected(jpeg.error());
    return EncodedImage{base64_encode(*jpeg), "image/jpeg"};
}

std::expected<EncodedImage, std::string> image_to_base64(const std::string& path) {
    const auto picture = read_picture_to_encode(path);
    if (!picture) return std::unexpected(picture.error());
    return encode_picture(*picture);
}

}  // namespace lexin
