#pragma once

#include <cstdio>
#include <expected>
#include <memory>
#include <string>

#include "ordavine/formats.hpp"
#include "pictures/picture.hpp"
#include "runtime/working_memory.hpp"

namespace lexin {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A picture file opened for decoding, and the format its extension names.
// The decoders read it through a small buffer as they go, so a picture of
// any file size costs a few pages of input, not a copy of the file.
struct PictureFile {
    ordavine::ImageFormat format = ordavine::ImageFormat::Jpeg;
    std::unique_ptr<std::FILE, CloseFile> file;
};

// Opens the regular file at `path` once its extension names a format
// (case-insensitive "jpg", "jpeg" or "png"); the content is not sniffed.
// Opening is kept apart from decoding so a caller can open under a lock and
// decode after releasing it: the open file stays the same picture whatever
// is renamed or replaced meanwhile. The error text is the decoder's own.
std::expected<PictureFile, std::string> open_picture_file(const std::string& path);

// Decodes a picture opened by open_picture_file with the decoder of its
// format, which reserves its working memory in `working_memory` (picture.hpp).
std::expected<Picture, std::string> decode_picture(const PictureFile& file, TargetSizeFn target_size,
                                                   runtime::WorkingMemory& working_memory);

}  // namespace lexin
