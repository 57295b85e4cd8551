#include <algorithm>
#include <string>

#include "jpeg/jpeg_container.hpp"
#include "jpeg/jpeg_segments.hpp"
#include "ordavine/exif.hpp"
#include "ordavine/xmp.hpp"

namespace ordavine {

namespace {

bool wants_every_payload(std::uint16_t) { return true; }

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

Result<std::vector<std::uint8_t>> new_exif_segment(const TagMap& exif) {
  auto block = build_exif_ifd(exif, true);
  if (!block) return std::unexpected(block.error());
  return build_exif_app1(*block);
}

// The file's first EXIF segment with the merged entries laid over its own, in its own byte order.
Result<std::vector<std::uint8_t>> rebuilt_exif_segment(std::span<const std::uint8_t> old_block, const TagMap& exif) {
  auto old = parse_tiff_header(old_block);
  if (!old) return std::unexpected(old.error());
  auto block = rewrite_exif_block(old_block, exif, old->big_endian);
  if (!block) return std::unexpected(block.error());
  return build_exif_app1(*block);
}

}  // namespace

Result<std::vector<std::uint8_t>> read_jpeg_head(ByteSource& file) {
  RecordingSource recording(file);
  if (auto soi = recording.skip(std::min<std::uint64_t>(2, recording.remaining())); !soi) {
    return std::unexpected(soi.error());
  }
  auto walked = walk_jpeg_segments(recording, [](std::uint16_t) { return false; },
                                   [](const JpegStep&) -> Result<void> { return {}; });
  if (!walked) return std::unexpected(walked.error());
  return recording.take();
}

Result<std::vector<std::uint8_t>> rebuild_jpeg(std::span<const std::uint8_t> file, const TagSet& merged) {
  auto rebuilt = rebuild_jpeg_head(file, merged);
  if (!rebuilt) return std::unexpected(rebuilt.error());
  append(rebuilt->head, file.subspan(rebuilt->tail_from));
  return std::move(rebuilt->head);
}

Result<RebuiltJpeg> rebuild_jpeg_head(std::span<const std::uint8_t> file, const TagSet& merged) {
  if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8) {
    return std::unexpected(MetadataError::InvalidJpeg("Missing SOI marker"));
  }
  auto packet = build_xmp_packet(merged);
  if (!packet) return std::unexpected(packet.error());
  auto xmp_segment = build_xmp_app1(std::span(reinterpret_cast<const std::uint8_t*>(packet->data()), packet->size()));
  if (!xmp_segment) return std::unexpected(xmp_segment.error());

  RebuiltJpeg rebuilt;
  std::vector<std::uint8_t>& out = rebuilt.head;
  out.reserve(file.size() + 65536);
  // GCC 12 at -O3 reports the copy into the reserved vector as writing past a
  // zero-sized region; the vector has just grown to hold the whole file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
  append(out, file.first(2));
#pragma GCC diagnostic pop
  append(out, *xmp_segment);

  bool exif_settled = false;
  const bool exif_wanted = !merged.exif.empty();
  std::uint64_t copied_up_to = 2;  // bytes before this offset are in `out` or were dropped on purpose

  MemorySource source(file);
  (void)source.skip(2);
  auto walked = walk_jpeg_segments(source, wants_every_payload, [&](const JpegStep& step) -> Result<void> {
    // Whatever lay between the previous marker and this one (fill bytes, stray bytes) is kept.
    append(out, file.subspan(copied_up_to, step.start - copied_up_to));
    copied_up_to = step.end;
    const JpegSegment& segment = step.segment;
    if (segment.marker == kMarkerSos) {
      if (exif_wanted && !exif_settled) {
        auto exif_segment = new_exif_segment(merged.exif);
        if (!exif_segment) return std::unexpected(exif_segment.error());
        append(out, *exif_segment);
      }
      rebuilt.tail_from = step.start;  // the scan and all after it are kept as they are
      return {};
    }
    const auto raw = file.subspan(step.start, step.end - step.start);
    if (segment.marker != kMarkerApp1 || !segment.payload) {
      append(out, raw);
      return {};
    }
    const auto payload = *segment.payload;
    if (is_xmp_app1(payload)) return {};  // only the new packet remains
    if (!is_exif_app1(payload)) {
      append(out, raw);
      return {};
    }
    if (exif_settled) return {};  // a later EXIF segment would hide the rebuilt one
    exif_settled = true;
    if (!exif_wanted) {
      append(out, raw);
      return {};
    }
    auto exif_segment = rebuilt_exif_segment(exif_block_of(payload), merged.exif);
    if (!exif_segment) return std::unexpected(exif_segment.error());
    append(out, *exif_segment);
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  if (*walked != JpegWalkEnd::StartOfScan) {
    // Writing what was found would cut the picture short.
    return std::unexpected(MetadataError::InvalidJpeg("No start of scan before the end of the file"));
  }
  return rebuilt;
}

}  // namespace ordavine
