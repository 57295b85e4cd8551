#pragma once

#include <cstddef>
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

// The whole content of the regular file at `path`, at most `limit` bytes.
// Anything but a regular file is refused without waiting: a FIFO would block
// the reader until a writer came, and a device could stream without end.
std::expected<std::string, ReadFileError> read_file(const std::filesystem::path& path, std::size_t limit,
                                                    FinalLink final_link = FinalLink::follow);

}  // namespace lexin
