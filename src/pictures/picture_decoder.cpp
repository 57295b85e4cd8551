#include "pictures/picture_decoder.hpp"

#include <unistd.h>

#include <cerrno>

#include "pictures/jpeg_decoder.hpp"
#include "pictures/png_decoder.hpp"
#include "runtime/os_error.hpp"
#include "runtime/path_text.hpp"
#include "runtime/read_file.hpp"

namespace lexin {

namespace {

// A compressed picture is far smaller than the pixels it decodes to, so a
// file beyond the decoding limit holds no picture worth decoding.
constexpr std::size_t picture_file_limit = decode_limit_bytes;

// Large enough that reading a camera's file costs few system calls, small
// enough that pictures decoded side by side add little memory.
constexpr std::size_t read_buffer_bytes = 64 * 1024;

std::expected<ordavine::ImageFormat, std::string> format_of(const std::string& path) {
    const auto name = file_name(path);
    const auto extension = name ? file_extension(*name) : std::nullopt;
    if (!extension) return std::unexpected(std::string("the file name has no extension naming an image format"));
    if (auto format = ordavine::format_of_extension(*extension)) return *format;
    return std::unexpected("the file extension \"" + std::string(*extension) + "\" names no supported image format");
}

}  // namespace

std::expected<PictureFile, std::string> open_picture_file(const std::string& path) {
    const auto format = format_of(path);
    if (!format) return std::unexpected(format.error());
    const auto opened = open_regular_file(path, picture_file_limit);
    if (!opened) return std::unexpected(opened.error().text);
    std::FILE* file = ::fdopen(opened->descriptor, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(opened->descriptor);
        return std::unexpected(os_error_text(error));
    }
    PictureFile picture{*format, std::unique_ptr<std::FILE, CloseFile>(file)};
    std::setvbuf(file, nullptr, _IOFBF, read_buffer_bytes);
    return picture;
}

std::expected<Picture, std::string> decode_picture(const PictureFile& file, TargetSizeFn target_size,
                                                   runtime::WorkingMemory& working_memory) {
    return file.format == ordavine::ImageFormat::Jpeg ? decode_jpeg(file.file.get(), target_size, working_memory)
                                                      : decode_png(file.file.get(), target_size, working_memory);
}

}  // namespace lexin
