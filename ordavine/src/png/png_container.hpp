#pragma once
// Reading the metadata of a PNG file and rewriting the file with new metadata.
#include <cstdint>
#include <vector>

#include "ordavine/errors.hpp"
#include "ordavine/tags.hpp"
#include "tags/byte_source.hpp"

namespace ordavine {

// Reads chunk by chunk up to "IEND": the header size, the EXIF chunk and the text chunks.
Result<TagSet> read_png(ByteSource& file);

// The whole file rewritten in memory: the XMP text chunk and the EXIF chunk
// replaced, or inserted before the first "IDAT"; every other chunk copied with
// a fresh CRC. A file without "IDAT" and "IEND" is refused.
Result<std::vector<std::uint8_t>> rewrite_png(ByteSource& file, const TagSet& merged);

}  // namespace ordavine
