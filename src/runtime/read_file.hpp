#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace lexin {

struct ReadFileError {
    // The file could not be opened at all; otherwise it was there but is not
    // a regular file, is larger than allowed, or failed while being read.
    bool at_open = false;
    std::string text;  // "No such file or directory (os error 2)", "not a regular file", ...
};

enum class FinalLink { follow, refuse };

// A regular file opened for reading, and its size when it was opened. The
// caller closes the descriptor.
struct OpenedFile {
    int descriptor = -1;
    std::uint64_t size = 0;
};

// Opens the regular file at `path` for reading if it is at most `limit`
// bytes large, with the same refusals as read_file (and no wait for a FIFO).
std::expected<OpenedFile, ReadFileError> open_regular_file(const std::filesystem::path& path, std::size_t limit,
                                                           FinalLink final_link = FinalLink::follow);

// The whole content of the regular file at `path`, at most `limit` bytes.
// Anything but a regular file is refused without waiting: a FIFO would block
// the reader until a writer came, and a device could stream without end.
std::expected<std::string, ReadFileError> read_file(const std::filesystem::path& path, std::size_t limit,
                                                    FinalLink final_link = FinalLink::follow);

}  // namespace lexin
