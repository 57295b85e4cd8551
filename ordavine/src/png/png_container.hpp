#pragma once
// Reading the metadata of a PNG file and rewriting the file with new metadata.
#include <cstdint>
#include <vector>

#include "ordavine/errors.hpp"
#include "ordavine/tags.hpp"
#include "png/zlib_inflate.hpp"
#include "tags/byte_source.hpp"
#include "tags/tag_update.hpp"

namespace ordavine {

// Reads chunk by chunk up to "IEND": the header size, the EXIF chunk and the
// text chunks; an EXIF block or XMP packet in a legacy raw-profile text counts
// where no chunk of its own holds one. Compressed text is inflated within the budget.
Result<TagSet> read_png(ByteSource& file, InflateBudget& budget);
Result<TagSet> read_png(ByteSource& file);

// The whole file rewritten in memory, holding exactly one EXIF chunk (when it
// had EXIF or EXIF is written) and one XMP text chunk: the EXIF block and XMP
// packet the file held, wherever they lay, carried over with the new values,
// in the place of the first of them before the image data or else just before
// it. Every other chunk is copied with a fresh CRC. A file without "IDAT" and
// "IEND" is refused.
Result<std::vector<std::uint8_t>> rewrite_png(ByteSource& file, const TagUpdate& update);

}  // namespace ordavine
