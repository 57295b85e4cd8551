#pragma once
// Reading the metadata of a JPEG file and rebuilding the file with new metadata.
#include <cstdint>
#include <span>
#include <vector>

#include "ordavine/errors.hpp"
#include "ordavine/tags.hpp"
#include "tags/byte_source.hpp"

namespace ordavine {

// Reads from the file's first byte up to the start of scan: the last EXIF and
// XMP APP1 segments and the frame size. The image data is never read.
Result<TagSet> read_jpeg(ByteSource& file);

// The whole file rebuilt in memory: a new XMP segment right after SOI, the
// first EXIF segment rebuilt in place (or a new one before SOS), every other
// byte copied. Fails rather than give a file that lost anything.
Result<std::vector<std::uint8_t>> rebuild_jpeg(std::span<const std::uint8_t> file, const TagSet& merged);

}  // namespace ordavine
