#include "pictures/picture_decoder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pictures/jpeg_decoder.hpp"
#include "pictures/png_decoder.hpp"
#include "runtime/os_error.hpp"
#include "runtime/path_text.hpp"

namespace lexin {

namespace {

// A compressed picture is far smaller than the pixels it decodes to, so a
// file beyond the decoding limit holds no picture worth decoding.
constexpr std::uint64_t picture_file_limit = decode_limit_bytes;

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
    // O_NONBLOCK: opening a FIFO must not wait for a writer before it can be refused.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::unexpected(os_error_text(errno));
    struct stat status {};
    std::string refusal;
    if (::fstat(descriptor, &status) != 0) refusal = os_error_text(errno);
    else if (S_ISDIR(status.st_mode)) refusal = os_error_text(EISDIR);
    else if (!S_ISREG(status.st_mode)) refusal = "not a regular file";
    else if (static_cast<std::uint64_t>(status.st_size) > picture_file_limit)
        refusal = "larger than " + std::to_string(picture_file_limit) + " bytes";
    std::FILE* file = refusal.empty() ? ::fdopen(descriptor, "rb") : nullptr;
    if (file == nullptr) {
        if (refusal.empty()) refusal = os_error_text(errno);
        ::close(descriptor);
        return std::unexpected(refusal);
    }
    PictureFile picture{*format, std::unique_ptr<std::FILE, CloseFile>(file)};
    std::setvbuf(file, nullptr, _IOFBF, read_buffer_bytes);
    return picture;
}

std::expected<Picture, std::string> decode_picture(const PictureFile& file, TargetSizeFn target_size) {
    return file.format == ordavine::ImageFormat::Jpeg ? decode_jpeg(file.file.get(), target_size)
                                                      : decode_png(file.file.get(), target_size);
}

}  // namespace lexin
