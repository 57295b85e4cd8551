#include "pictures/picture_decoder.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pictures/jpeg_decoder.hpp"
#include "pictures/png_decoder.hpp"
#include "runtime/os_error.hpp"
#include "runtime/path_text.hpp"

namespace lexin {

namespace {

std::expected<ordavine::ImageFormat, std::string> format_of(const std::string& path) {
    const auto name = file_name(path);
    const auto extension = name ? file_extension(*name) : std::nullopt;
    if (!extension) return std::unexpected(std::string("the file name has no extension naming an image format"));
    if (auto format = ordavine::format_of_extension(*extension)) return *format;
    return std::unexpected("the file extension \"" + std::string(*extension) + "\" names no supported image format");
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    struct stat status {};
    // Sized from the file's status, with one spare byte so that the end of
    // the file shows without growing; grows only if the file does.
    std::size_t capacity = (::fstat(fd, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0) + 1;
    std::string bytes;
    int error = 0;
    for (;;) {
        if (bytes.size() == capacity) capacity *= 2;
        const std::size_t before = bytes.size();
        ssize_t n = 0;
        bytes.resize_and_overwrite(capacity, [&](char* data, std::size_t) {
            n = ::read(fd, data + before, capacity - before);
            return before + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        });
        if (n == 0) break;
        if (n < 0 && errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    if (error != 0) return std::unexpected(os_error_text(error));
    return bytes;
}

}  // namespace

std::expected<PictureFile, std::string> read_picture_file(const std::string& path) {
    const auto format = format_of(path);
    if (!format) return std::unexpected(format.error());
    auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    return PictureFile{*format, std::move(*bytes)};
}

std::expected<Picture, std::string> decode_picture(const PictureFile& file, TargetSizeFn target_size) {
    return file.format == ordavine::ImageFormat::Jpeg ? decode_jpeg(file.bytes, target_size)
                                                      : decode_png(file.bytes, target_size);
}

}  // namespace lexin
