#pragma once

#include <memory>
#include <optional>
#include <string>

#include "runtime/locked.hpp"

namespace lexin {

// The file-service record exists for its mutex, the file-service lock: it
// serialises the write check and the encoding of a picture for the generation
// service, and each SHA-1 rename. Its one text is never read or written.
struct FileService {
    std::optional<std::string> unused;
};

// The process-wide file-service cell, made on first use.
const std::shared_ptr<runtime::Locked<FileService>>& file_service();

}  // namespace lexin
