#include "runtime/read_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/os_error.hpp"

namespace lexin {

namespace {

ReadFileError too_large(std::size_t limit) { return {false, "larger than " + std::to_string(limit) + " bytes"}; }

std::expected<std::string, ReadFileError> read_open_file(int descriptor, std::size_t limit) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return std::unexpected(ReadFileError{false, os_error_text(errno)});
    if (S_ISDIR(status.st_mode)) return std::unexpected(ReadFileError{false, os_error_text(EISDIR)});
    if (!S_ISREG(status.st_mode)) return std::unexpected(ReadFileError{false, "not a regular file"});
    if (static_cast<std::uintmax_t>(status.st_size) > limit) return std::unexpected(too_large(limit));
    // Sized from the status with one spare byte, so that the end of the file
    // shows without growing; grows only if the file does, and one byte past
    // the limit tells a file that grew beyond it.
    std::size_t capacity = static_cast<std::size_t>(status.st_size) + 1;
    std::string bytes;
    for (;;) {
        if (bytes.size() == capacity) {
            if (capacity > limit) return std::unexpected(too_large(limit));
            capacity = std::min(capacity * 2, limit + 1);
        }
        const std::size_t before = bytes.size();
        ssize_t n = 0;
        bytes.resize_and_overwrite(capacity, [&](char* data, std::size_t) {
            n = ::read(descriptor, data + before, capacity - before);
            return before + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        });
        if (n == 0) return bytes;
        if (n < 0 && errno != EINTR) return std::unexpected(ReadFileError{false, os_error_text(errno)});
    }
}

}  // namespace

std::expected<std::string, ReadFileError> read_file(const std::filesystem::path& path, std::size_t limit,
                                                    FinalLink final_link) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer before it can be refused.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    if (final_link == FinalLink::refuse) flags |= O_NOFOLLOW;
    const int descriptor = ::open(path.c_str(), flags);
    if (descriptor < 0) return std::unexpected(ReadFileError{true, os_error_text(errno)});
    auto bytes = read_open_file(descriptor, limit);
    ::close(descriptor);
    return bytes;
}

}  // namespace lexin
