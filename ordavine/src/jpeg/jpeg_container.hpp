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

// The file's bytes from SOI through the first SOS marker: all that reading and
// rebuilding look at (the whole file when it has no SOS).
Result<std::vector<std::uint8_t>> read_jpeg_head(ByteSource& file);

// A rebuilt file: `head`, then the old file's bytes from `tail_from` to its end
// (the scan and everything after it, unchanged).
struct RebuiltJpeg {
  std::vector<std::uint8_t> head;
  std::uint64_t tail_from = 0;
};

// Rebuilds from the file's head (at least up to its first SOS marker): a new
// XMP segment right after SOI, the first EXIF segment rebuilt in place (or a
// new one before SOS), every other byte kept. Fails rather than give a file
// that lost anything.
Result<RebuiltJpeg> rebuild_jpeg_head(std::span<const std::uint8_t> head, const TagSet& merged);

// rebuild_jpeg_head on a whole file, joined into the new file's bytes.
Result<std::vector<std::uint8_t>> rebuild_jpeg(std::span<const std::uint8_t> file, const TagSet& merged);

}  // namespace ordavine
