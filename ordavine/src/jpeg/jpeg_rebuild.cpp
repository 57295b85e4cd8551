#include <algorithm>
#include <string>

#include "jpeg/jfif_density.hpp"
#include "jpeg/jpeg_container.hpp"
#include "jpeg/jpeg_segments.hpp"
#include "jpeg/jpeg_xmp_segments.hpp"
#include "jpeg/multi_picture_index.hpp"
#include "jpeg/photoshop_iptc.hpp"
#include "ordavine/exif.hpp"
#include "xmp/xmp_merge.hpp"

namespace ordavine {

namespace {

bool wants_every_payload(std::uint16_t) { return true; }

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// One marker of the old file up to its scan, with the bytes the walk passed
// over before it (fill bytes, stray bytes): those go wherever the marker goes,
// and nowhere when it is dropped.
struct Piece {
  std::uint16_t marker = 0;
  std::optional<std::span<const std::uint8_t>> payload;
  std::uint64_t from = 0;   // first byte passed over before the marker
  std::uint64_t start = 0;  // the marker's 0xFF
  std::uint64_t end = 0;
};

struct OldHead {
  std::vector<Piece> pieces;  // SOS last
};

Result<OldHead> walk_head(std::span<const std::uint8_t> file) {
  OldHead head;
  MemorySource source(file);
  (void)source.skip(2);
  std::uint64_t previous_end = 2;
  auto walked = walk_jpeg_segments(source, wants_every_payload, [&](const JpegStep& step) -> Result<void> {
    head.pieces.push_back(Piece{step.segment.marker, step.segment.payload, previous_end, step.start, step.end});
    previous_end = step.end;
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  if (*walked != JpegWalkEnd::StartOfScan) {
    // Writing what was found would cut the picture short.
    return std::unexpected(MetadataError::InvalidJpeg("No start of scan before the end of the file"));
  }
  return head;
}

bool is_app1_with(const Piece& piece, bool (*test)(std::span<const std::uint8_t>)) {
  return piece.marker == kMarkerApp1 && piece.payload && test(*piece.payload);
}

bool is_extended_xmp(const Piece& piece) {
  return piece.marker == kMarkerApp1 && piece.payload && extended_xmp_id(*piece.payload).has_value();
}

Result<std::vector<std::uint8_t>> new_exif_segment(const TagMap& exif) {
  auto block = build_exif_ifd(exif, true);
  if (!block) return std::unexpected(block.error());
  return build_exif_app1(*block);
}

// The file's first EXIF block with the merged entries laid over its own, in its own byte order.
Result<std::vector<std::uint8_t>> rebuilt_exif_segment(std::span<const std::uint8_t> old_block, const TagMap& exif,
                                                       const TextCopies& copies) {
  auto old = parse_tiff_header(old_block);
  if (!old) return std::unexpected(old.error());
  auto block = rewrite_exif_block(old_block, exif, old->big_endian, copies);
  if (!block) return std::unexpected(block.error());
  return build_exif_app1(*block);
}

// The new file's segments in order, kept as the byte ranges they take in it so
// that the file can be read back and compared.
class HeadWriter {
 public:
  explicit HeadWriter(std::span<const std::uint8_t> file) : file_(file) {
    out_.reserve(file.size() + 65536);
    out_.push_back(file[0]);  // the start-of-image marker
    out_.push_back(file[1]);
  }

  void copy(const Piece& piece) { replace(piece, file_.subspan(piece.start, piece.end - piece.start)); }
  // Where the piece's marker lands when it is put next.
  std::uint64_t place_of(const Piece& piece) const { return out_.size() + (piece.start - piece.from); }
  // Another segment in the piece's place, after the bytes that preceded it.
  void replace(const Piece& piece, std::span<const std::uint8_t> segment) {
    append(out_, file_.subspan(piece.from, piece.start - piece.from));
    add(segment);
  }
  void add(std::span<const std::uint8_t> segment) {
    segments_.emplace_back(out_.size(), segment.size());
    append(out_, segment);
  }

  // The new head must walk exactly as it was put together: the same
  // segments, then the scan's marker where it belongs.
  Result<RebuiltJpeg> finish(const Piece& scan) && {
    std::vector<std::uint8_t> check = out_;
    append(check, file_.subspan(scan.from, scan.end - scan.from));
    MemorySource source(check);
    (void)source.skip(2);
    std::size_t index = 0;
    bool sound = true;
    auto walked = walk_jpeg_segments(source, wants_every_payload, [&](const JpegStep& step) -> Result<void> {
      if (step.segment.marker == kMarkerSos) {
        sound = sound && index == segments_.size() && step.start == out_.size() + (scan.start - scan.from);
      } else {
        sound = sound && index < segments_.size() && segments_[index] == std::pair{step.start, step.end - step.start};
        ++index;
      }
      return {};
    });
    if (!walked || *walked != JpegWalkEnd::StartOfScan || !sound) {
      return std::unexpected(MetadataError::InvalidJpeg("The rebuilt file does not read back as it was written"));
    }
    return RebuiltJpeg{std::move(out_), scan.from};
  }

 private:
  std::span<const std::uint8_t> file_;
  std::vector<std::uint8_t> out_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> segments_;  // offset and size in out_
};

// The updated payload, when there is one, in the piece's place; else the piece as it was.
Result<void> put_updated(HeadWriter& writer, const Piece& piece, std::uint16_t marker,
                         const std::optional<std::vector<std::uint8_t>>& payload) {
  if (!payload) {
    writer.copy(piece);
    return {};
  }
  auto segment = build_segment(marker, *payload);
  if (!segment) return std::unexpected(segment.error());
  writer.replace(piece, *segment);
  return {};
}

bool is_photoshop(const Piece& piece) {
  return piece.marker == kMarkerApp13 && piece.payload && is_photoshop_app13(*piece.payload);
}

// The payloads planned for a Photoshop segment in its place, after the bytes
// that preceded it; none drops it with them.
Result<void> put_planned(HeadWriter& writer, const Piece& piece, const PhotoshopPlan& plan) {
  if (!plan) {
    writer.copy(piece);
    return {};
  }
  for (std::size_t i = 0; i < plan->size(); ++i) {
    auto segment = build_segment(kMarkerApp13, (*plan)[i]);
    if (!segment) return std::unexpected(segment.error());
    if (i == 0) writer.replace(piece, *segment);
    else writer.add(*segment);
  }
  return {};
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

Result<std::vector<std::uint8_t>> rebuild_jpeg(std::span<const std::uint8_t> file, const TagUpdate& update) {
  auto rebuilt = rebuild_jpeg_head(file, update);
  if (!rebuilt) return std::unexpected(rebuilt.error());
  append(rebuilt->head, file.subspan(rebuilt->tail_from));
  return std::move(rebuilt->head);
}

// The order is that of the standards and of most writers: the JFIF segment
// first, when there is one, then EXIF, then XMP with its extension, then the
// other segments as they were.
Result<RebuiltJpeg> rebuild_jpeg_head(std::span<const std::uint8_t> file, const TagUpdate& update) {
  if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8) {
    return std::unexpected(MetadataError::InvalidJpeg("Missing SOI marker"));
  }
  auto head = walk_head(file);
  if (!head) return std::unexpected(head.error());
  const std::vector<Piece>& pieces = head->pieces;

  std::vector<std::span<const std::uint8_t>> old_packets;
  std::vector<std::span<const std::uint8_t>> extension_payloads;
  for (const Piece& piece : pieces) {
    if (is_app1_with(piece, is_xmp_app1)) old_packets.push_back(xmp_packet_of(*piece.payload));
    if (is_extended_xmp(piece)) extension_payloads.push_back(*piece.payload);
  }
  const auto edited = packet_to_edit(old_packets);
  std::optional<std::span<const std::uint8_t>> old_packet;
  if (edited) old_packet = *edited;
  auto xmp = xmp_segments(old_packet, extension_payloads, update);
  if (!xmp) return std::unexpected(xmp.error());

  const auto jfif = std::find_if(pieces.begin(), pieces.end(), [](const Piece& piece) {
    return piece.marker == kMarkerApp0 && piece.payload && is_jfif_app0(*piece.payload);
  });
  // Only the first EXIF segment is kept: a later one would hide it from readers.
  const auto exif = std::find_if(pieces.begin(), pieces.end(), [](const Piece& p) { return is_app1_with(p, is_exif_app1); });

  const TextCopies copies = text_copies(update.given);
  const auto resolution = print_resolution(update);
  HeadWriter writer(file);
  if (jfif != pieces.end()) {
    const auto updated = resolution ? updated_jfif_app0(*jfif->payload, *resolution) : std::nullopt;
    if (auto put = put_updated(writer, *jfif, kMarkerApp0, updated); !put) return std::unexpected(put.error());
  }
  if (exif != pieces.end() && update.merged.exif.empty() && copies.empty()) {
    writer.copy(*exif);
  } else if (exif != pieces.end() || !update.merged.exif.empty()) {
    auto exif_segment = exif != pieces.end()
                            ? rebuilt_exif_segment(exif_block_of(*exif->payload), update.merged.exif, copies)
                            : new_exif_segment(update.merged.exif);
    if (!exif_segment) return std::unexpected(exif_segment.error());
    writer.add(*exif_segment);
  }
  writer.add(xmp->main);
  for (const auto& segment : xmp->extension) writer.add(segment);
  // The extension that the new packet names stays with it; any other is an orphan.
  for (const Piece& piece : pieces) {
    if (is_extended_xmp(piece) && xmp->kept_extension_id && extended_xmp_id(*piece.payload) == xmp->kept_extension_id) {
      writer.copy(piece);
    }
  }
  // Each run of consecutive Photoshop segments holds one block.
  std::vector<PhotoshopPlan> photoshop_plans;
  for (auto piece = pieces.begin(); piece != pieces.end();) {
    std::vector<std::span<const std::uint8_t>> run;
    for (; piece != pieces.end() && is_photoshop(*piece); ++piece) run.push_back(*piece->payload);
    if (run.empty()) {
      ++piece;
      continue;
    }
    auto plans = updated_photoshop_app13s(run, copies, resolution);
    if (!plans) return std::unexpected(plans.error());
    photoshop_plans.insert(photoshop_plans.end(), plans->begin(), plans->end());
  }
  auto photoshop_plan = photoshop_plans.begin();
  std::vector<std::pair<const Piece*, std::uint64_t>> indexes;  // Multi-Picture indexes and where they land
  for (auto piece = pieces.begin(); piece + 1 != pieces.end(); ++piece) {
    const bool placed = piece == jfif || piece == exif || is_app1_with(*piece, is_exif_app1) ||
                        is_app1_with(*piece, is_xmp_app1) || is_extended_xmp(*piece);
    if (placed) continue;
    if (piece->marker == kMarkerApp2 && piece->payload && is_multi_picture_app2(*piece->payload)) {
      indexes.emplace_back(&*piece, writer.place_of(*piece));
    }
    if (is_photoshop(*piece)) {
      if (auto put = put_planned(writer, *piece, *photoshop_plan++); !put) return std::unexpected(put.error());
    } else {
      writer.copy(*piece);
    }
  }
  auto rebuilt = std::move(writer).finish(pieces.back());
  if (!rebuilt) return rebuilt;
  // The marker and the length come before the payload, the identifier before the header.
  for (const auto& [piece, at] : indexes) {
    const MovedIndex moved{piece->start + 8, at + 8, pieces.back().from, rebuilt->head.size()};
    update_multi_picture_index(std::span(rebuilt->head).subspan(at + 4, piece->payload->size()), moved);
  }
  return rebuilt;
}

}  // namespace ordavine
