/*
 * Turns the segments before a JPEG's scan into one tag set. A single walk collects the metadata
 * blocks and the first usable frame size, and the tags are put together only afterwards. EXIF goes
 * in first, the frame size fills in missing dimensions, and XMP is applied last, to a set that
 * already holds both.
 */
#include <optional>
#include <string>

#include "jpeg/jpeg_container.hpp"
#include "jpeg/jpeg_segments.hpp"
#include "ordavine/exif.hpp"
#include "tags/xmp_tags.hpp"

namespace ordavine {

namespace {

struct FrameSize {
  unsigned height = 0;
  unsigned width = 0;
};

bool wants_app1_or_frame(std::uint16_t marker) { return marker == kMarkerApp1 || is_start_of_frame(marker); }

// Precision, then the big-endian number of lines and samples per line.
std::optional<FrameSize> frame_size_of(const JpegSegment& segment) {
  // Five bytes reach the end of the width: precision at 0, height at 1 and 2, width at 3 and 4.
  if (!is_start_of_frame(segment.marker) || !segment.payload || segment.payload->size() < 5) return std::nullopt;
  const auto& p = *segment.payload;
  // The bytes 0x04, 0x38 give 4 << 8 | 0x38 = 1080.
  return FrameSize{unsigned{p[1]} << 8 | p[2], unsigned{p[3]} << 8 | p[4]};
}

void set_size_from_pixel_dimensions(TagMap& exif) {
  auto x = exif.find("PixelXDimension");
  auto y = exif.find("PixelYDimension");
  if (x == exif.end() || y == exif.end()) return;
  // Copied before the insertions, which then cannot affect the values that x and y point to.
  const std::string width = x->second, height = y->second;
  exif.insert_or_assign("ImageWidth", width);
  exif.insert_or_assign("ImageHeight", height);
}

}  // namespace

Result<TagSet> read_jpeg(ByteSource& file) {
  auto soi = file.read(2);
  if (!soi) return std::unexpected(soi.error());
  if ((*soi)[0] != 0xFF || (*soi)[1] != 0xD8) return std::unexpected(MetadataError::InvalidJpeg("Missing SOI marker"));

  JpegApp1Blocks found;
  std::optional<FrameSize> frame;
  auto walked = walk_jpeg_segments(file, wants_app1_or_frame, [&](const JpegStep& step) -> Result<void> {
    classify_app1(step.segment, found);
    if (!frame) frame = frame_size_of(step.segment);
    return {};
  });
  if (!walked) return std::unexpected(walked.error());

  TagSet tags;
  if (found.exif_block) {
    // A block that fails to parse is not an error: the frame size and XMP are still used.
    if (auto exif = parse_tiff_header(*found.exif_block); exif && !exif->tags.empty()) {
      tags.exif = std::move(exif->tags);
      set_size_from_pixel_dimensions(tags.exif);
    }
  }
  // One missing dimension replaces both, so that width and height come from the same source.
  if ((!tags.exif.contains("ImageWidth") || !tags.exif.contains("ImageHeight")) && frame) {
    tags.exif.insert_or_assign("ImageWidth", std::to_string(frame->width));
    tags.exif.insert_or_assign("ImageHeight", std::to_string(frame->height));
  }
  if (found.xmp_packet) apply_xmp_packet(*found.xmp_packet, tags);
  return tags;
}

}  // namespace ordavine
