#pragma once
// Reading the metadata of a JPEG file and rebuilding the file with new metadata.
#include <cstdint>
#include <span>
#include <vector>

#include "ordavine/errors.hpp"
#include "ordavine/tags.hpp"
#include "tags/byte_source.hpp"
#include "tags/tag_update.hpp"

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

// Rebuilds from the file's head (at least up to its first SOS marker): the
// JFIF segment, the first EXIF segment rebuilt (or a new one), the file's XMP
// packet with the written properties replaced and the extension it names,
// then every other segment as it was, each with the bytes that preceded it
// (a Multi-Picture index with its offsets brought up to date, and each run of
// Photoshop segments with its IPTC records, joined and cut again where it
// must be).
// Other EXIF and XMP segments are dropped. The new head is read back before
// it is returned; fails rather than give a file that lost anything.
Result<RebuiltJpeg> rebuild_jpeg_head(std::span<const std::uint8_t> head, const TagUpdate& update);

// rebuild_jpeg_head on a whole file, joined into the new file's bytes.
Result<std::vector<std::uint8_t>> rebuild_jpeg(std::span<const std::uint8_t> file, const TagUpdate& update);

}  // namespace ordavine
