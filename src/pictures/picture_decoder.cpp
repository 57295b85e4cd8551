#include "pictures/picture_decoder.hpp"

#include "pictures/jpeg_decoder.hpp"
#include "pictures/png_decoder.hpp"
#include "runtime/path_text.hpp"
#include "runtime/read_file.hpp"

namespace lexin {

namespace {

// A compressed picture is far smaller than the pixels it decodes to, so a
// file beyond the decoding limit holds no picture worth reading into memory.
constexpr std::size_t picture_file_limit = decode_limit_bytes;

std::expected<ordavine::ImageFormat, std::string> format_of(const std::string& path) {
    const auto name = file_name(path);
    const auto extension = name ? file_extension(*name) : std::nullopt;
    if (!extension) return std::unexpected(std::string("the file name has no extension naming an image format"));
    if (auto format = ordavine::format_of_extension(*extension)) return *format;
    return std::unexpected("the file extension \"" + std::string(*extension) + "\" names no supported image format");
}

}  // namespace

std::expected<PictureFile, std::string> read_picture_file(const std::string& path) {
    const auto format = format_of(path);
    if (!format) return std::unexpected(format.error());
    auto bytes = read_file(path, picture_file_limit);
    if (!bytes) return std::unexpected(bytes.error().text);
    return PictureFile{*format, std::move(*bytes)};
}

std::expected<Picture, std::string> decode_picture(const PictureFile& file, TargetSizeFn target_size) {
    return file.format == ordavine::ImageFormat::Jpeg ? decode_jpeg(file.bytes, target_size)
                                                      : decode_png(file.bytes, target_size);
}

}  // namespace lexin
