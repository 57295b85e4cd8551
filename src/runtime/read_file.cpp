#include "runtime/read_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/os_error.hpp"

namespace lexin {

namespace {

ReadFileError too_large(std::size_t limit) { return {false, "larger than " + std::to_string(limit) + " bytes"}; }

std::expected<std::string, ReadFileError> read_open_file(OpenedFile file, std::size_t limit) {
    const int descriptor = file.descriptor;
    // Sized from the status with one spare byte, so that the end of the file
    // shows without growing; grows only if the file does, and one byte past
    // the limit tells a file that grew beyond it.
    std::size_t capacity = static_cast<std::size_t>(file.size) + 1;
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

std::expected<OpenedFile, ReadFileError> open_regular_file(const std::filesystem::path& path, std::size_t limit,
                                                           FinalLink final_link) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer before it can be refused.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    if (final_link == FinalLink::refuse) flags |= O_NOFOLLOW;
    const int descriptor = ::open(path.c_str(), flags);
    if (descriptor < 0) return std::unexpected(ReadFileError{true, os_error_text(errno)});
    struct stat status {};
    std::optional<ReadFileError> refusal;
    if (::fstat(descriptor, &status) != 0)
        refusal = ReadFileError{false, os_error_text(errno)};
    else if (S_ISDIR(status.st_mode))
        refusal = ReadFileError{false, os_error_text(EISDIR)};
    else if (!S_ISREG(status.st_mode))
        refusal = ReadFileError{false, "not a regular file"};
    else if (static_cast<std::uintmax_t>(status.st_size) > limit)
        refusal = too_large(limit);
    if (refusal) {
        ::close(descriptor);
        return std::unexpected(std::move(*refusal));
    }
    return OpenedFile{descriptor, static_cast<std::uint64_t>(status.st_size)};
}

std::expected<std::string, ReadFileError> read_file(const std::filesystem::path& path, std::size_t limit,
                                                    FinalLink final_link) {
    const auto file = open_regular_file(path, limit, final_link);
    if (!file) return std::unexpected(file.error());
    auto bytes = read_open_file(*file, limit);
    ::close(file->descriptor);
    return bytes;
}

}  // namespace lexin
