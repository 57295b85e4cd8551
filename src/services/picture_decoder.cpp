/*
 * Picks a decoder by the file name's extension, reads the whole file into memory and hands the
 * bytes to that decoder. The name is judged first, so a file with an unsupported extension is
 * refused without being opened.
 */
#include "services/picture_decoder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "services/picture_format.hpp"
#include "utils/os_error.hpp"
#include "utils/path_text.hpp"

namespace lexin {

namespace {

std::expected<PictureFormat, std::string> format_of(const std::string& path) {
    const auto name = file_name(path);
    const auto extension = name ? file_extension(*name) : std::nullopt;
    if (!extension) return std::unexpected(std::string("the file name has no extension naming an image format"));
    if (auto format = picture_format_of_extension(*extension)) return *format;
    return std::unexpected("the file extension \"" + std::string(*extension) + "\" names no supported image format");
}

// Reads in pieces of up to 64 KiB until read gives 0, so it needs no size beforehand; an empty
// file gives an empty string, not an error.
std::expected<std::string, std::string> read_whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal arrived before any data was read; the read is simply repeated.
            if (errno == EINTR) continue;
            // Kept before close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            return std::unexpected(os_error_text(error));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::expected<DecodedPicture, std::string> decode_picture_file(const std::string& path, TargetSizeFn target_size) {
    const auto format = format_of(path);
    if (!format) return std::unexpected(format.error());
    const auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    return *format == PictureFormat::jpeg ? decode_jpeg(*bytes, target_size) : decode_png(*bytes);
}

}  // namespace lexin
