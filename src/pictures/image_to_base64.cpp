#include "pictures/image_to_base64.hpp"

#include "pictures/base64.hpp"
#include "pictures/jpeg_encoder.hpp"
#include "pictures/orientation.hpp"
#include "pictures/thumbnail_size.hpp"
#include "runtime/os_error.hpp"

namespace lexin {

namespace {

std::string open_failure(const std::string& path, const std::string& reason) {
    return "Failed to open image '" + path + "': " + reason + ". The file may be corrupted or in an unsupported format.";
}

}  // namespace

std::expected<PictureToEncode, std::string> open_picture_to_encode(const std::string& path, FileStatusQuery query) {
    if (!query(path)) return std::unexpected("Image file not found: " + path);
    // Asked again for the size itself: a file that went or became unreadable
    // since the first answer is named by the system's own reason.
    const auto status = query(path);
    if (!status) return std::unexpected("Failed to read file metadata: " + os_error_text(status.error()));
    if (status->st_size == 0) return std::unexpected("Image file is empty: " + path);
    auto file = open_picture_file(path);
    if (!file) return std::unexpected(open_failure(path, file.error()));
    return PictureToEncode{path, std::move(*file), exif_orientation(path)};
}

std::expected<EncodedImage, std::string> encode_picture(PictureToEncode picture) {
    // Decoding gives the picture already scaled to its thumbnail size, which
    // is the same whichever way the picture is then turned. What decoding and
    // encoding take stays reserved until the Base64 text is made.
    runtime::WorkingMemory working_memory;
    auto decoded = decode_picture(picture.file, &thumbnail_size, working_memory);
    picture.file = {};  // the file is not needed while encoding
    if (!decoded) return std::unexpected(open_failure(picture.path, decoded.error()));
    // The service sees the picture standing as the photographer does.
    auto jpeg = encode_jpeg(upright(std::move(*decoded), picture.orientation), 75);
    if (!jpeg) return std::unexpected(jpeg.error());
    return EncodedImage{base64_encode(*jpeg), "image/jpeg"};
}

std::expected<EncodedImage, std::string> image_to_base64(const std::string& path) {
    auto picture = open_picture_to_encode(path);
    if (!picture) return std::unexpected(picture.error());
    return encode_picture(std::move(*picture));
}

}  // namespace lexin
