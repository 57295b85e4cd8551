#pragma once

#include <expected>
#include <string>

#include "pictures/picture_decoder.hpp"
#include "runtime/file_status.hpp"

namespace lexin {

struct EncodedImage {
    std::string base64;      // standard Base64 of the JPEG bytes, no line breaks
    std::string media_type;  // always "image/jpeg"
};

// The picture at `path` as the generation service receives it: decoded by
// the format its extension names, scaled with Lanczos-3 to fit 384 x 384
// (small pictures enlarged), alpha dropped, re-encoded as a baseline JPEG of
// quality 75 without chroma subsampling, in Base64. Runs wholly on the
// calling thread, once the process's working-memory budget has room for it
// (runtime/working_memory.hpp). The error text is the one the page shows.
std::expected<EncodedImage, std::string> image_to_base64(const std::string& path);

// image_to_base64 in its two halves, for callers that must hold a lock while
// the file is examined but not while it is decoded and encoded. The first
// queries the file's status twice (`query` stands in for the system's in
// tests), opens it and reads its orientation; the second decodes from the
// open file and does the rest. Each fails with the text image_to_base64
// would give at that point.
struct PictureToEncode {
    std::string path;
    PictureFile file;
    int orientation = 1;  // EXIF orientation, 1 to 8
};
std::expected<PictureToEncode, std::string> open_picture_to_encode(const std::string& path,
                                                                   FileStatusQuery query = &query_file_status);
std::expected<EncodedImage, std::string> encode_picture(PictureToEncode picture);

}  // namespace lexin
