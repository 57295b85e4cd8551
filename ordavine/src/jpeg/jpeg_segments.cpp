/*
 * Walks the marker segments of a JPEG, recognises payloads by the identifier they begin with, and
 * builds new segments. The walk hands each complete step to a visitor, which can end it early only
 * by returning an error; that error becomes the walk's result. The identifier tests must come
 * before the functions that cut the identifier off, since those do not check the size. The APP1
 * builders go through build_segment, where the size limit is enforced.
 */
#include "jpeg/jpeg_segments.hpp"

#include <algorithm>
#include <string_view>

namespace ordavine {

namespace {

// The XMP namespace identifier of an APP1 segment, its terminating zero byte included.
constexpr std::string_view kXmpIdentifier{"http://ns.adobe.com/xap/1.0/\0", 29};
// The explicit lengths keep the zero bytes in the views; without them a view would end at the
// first zero.
constexpr std::string_view kExifIdentifier{"Exif\0\0", 6};
constexpr std::string_view kJfifIdentifier{"JFIF\0", 5};


bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                                                     [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The identifier counts towards the segment limit: an XMP packet can have at most 65535 - 2 - 29 =
// 65504 bytes, an EXIF block 65527.
Result<std::vector<std::uint8_t>> build_app1(std::string_view identifier, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> payload(identifier.begin(), identifier.end());
  payload.insert(payload.end(), body.begin(), body.end());
  return build_segment(kMarkerApp1, payload);
}

}  // namespace

Result<std::vector<std::uint8_t>> build_segment(std::uint16_t marker, std::span<const std::uint8_t> payload) {
  // The length field counts its own two bytes but not the marker, so the largest payload is 65533
  // bytes. A payload of 300 gives 302, stored as 0x01, 0x2E.
  const std::uint64_t length = 2 + std::uint64_t{payload.size()};
  if (length > 0xFFFF) return std::unexpected(MetadataError::SegmentTooLarge(length));
  std::vector<std::uint8_t> segment{static_cast<std::uint8_t>(marker >> 8), static_cast<std::uint8_t>(marker),
                                    static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  segment.insert(segment.end(), payload.begin(), payload.end());
  return segment;
}

bool is_restart_marker(std::uint16_t marker) { return marker >= 0xFFD0 && marker <= 0xFFD7; }

bool is_start_of_frame(std::uint16_t marker) {
  if (marker < 0xFFC0 || marker > 0xFFCF) return false;
  // These three codes lie within the range but do not start a frame: Huffman tables, a reserved
  // code and arithmetic coding conditioning.
  return marker != 0xFFC4 && marker != 0xFFC8 && marker != 0xFFCC;
}

bool is_xmp_app1(std::span<const std::uint8_t> payload) { return starts_with(payload, kXmpIdentifier); }
bool is_exif_app1(std::span<const std::uint8_t> payload) { return starts_with(payload, kExifIdentifier); }
bool is_jfif_app0(std::span<const std::uint8_t> payload) { return starts_with(payload, kJfifIdentifier); }

// Needs at least 35 + 32 = 67 bytes. The view points into the payload and must not outlive it.
std::optional<std::string_view> extended_xmp_id(std::span<const std::uint8_t> payload) {
  if (!starts_with(payload, kExtendedXmpIdentifier) || payload.size() < kExtendedXmpIdentifier.size() + kExtendedXmpIdLength) {
    return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(payload.data()) + kExtendedXmpIdentifier.size(),
                          kExtendedXmpIdLength);
}

std::span<const std::uint8_t> xmp_packet_of(std::span<const std::uint8_t> payload) {
  // A payload shorter than the identifier would make this undefined. The result shares the
  // payload's memory.
  return payload.subspan(kXmpIdentifier.size());
}

std::span<const std::uint8_t> exif_block_of(std::span<const std::uint8_t> payload) {
  return payload.subspan(kExifIdentifier.size());
}

Result<JpegWalkEnd> walk_jpeg_segments(ByteSource& source, bool (*wants_payload)(std::uint16_t marker),
                                       const std::function<Result<void>(const JpegStep&)>& visit) {
  for (;;) {
    // Up to the next 0xFF, then past fill bytes to the code.
    std::uint8_t byte = 0;
    do {
      if (source.remaining() == 0) return JpegWalkEnd::EndOfData;
      auto next = source.read_byte();
      if (!next) return std::unexpected(next.error());
      byte = *next;
    } while (byte != 0xFF);
    // The offset is already past the 0xFF, hence the 1 taken off.
    std::uint64_t start = source.offset() - 1;
    std::uint8_t code = 0xFF;
    while (code == 0xFF) {
      if (source.remaining() == 0) return JpegWalkEnd::EndOfData;
      auto next = source.read_byte();
      if (!next) return std::unexpected(next.error());
      code = *next;
      // The last 0xFF before the code counts as the marker's start: with FF FF E1 at offsets 10 to
      // 12, start moves from 10 to 11.
      if (code == 0xFF) start = source.offset() - 1;
    }
    if (code == 0x00) continue;  // a stuffed 0xFF, not a marker

    const auto marker = static_cast<std::uint16_t>(0xFF00 | code);
    // The end is that of the bare marker for now, here right after the code; segments with a
    // length get their real end further down.
    JpegStep step{{marker, std::nullopt}, start, source.offset()};
    // No length is read for these. SOS does have one, but the walk stops right after its code, so
    // its step ends there. EOI does not stop the walk.
    if (marker == kMarkerSos || marker == kMarkerEoi || is_restart_marker(marker)) {
      if (auto visited = visit(step); !visited) return std::unexpected(visited.error());
      if (marker == kMarkerSos) return JpegWalkEnd::StartOfScan;
      continue;
    }

    // A segment cut short here or below is not visited, so a visitor sees whole segments only.
    if (source.remaining() < 2) return JpegWalkEnd::EndOfData;
    auto length = source.read_u16_be();
    if (!length) return std::unexpected(length.error());
    // A length of 2 means an empty payload; anything less would make the subtraction below wrap to
    // a huge size.
    if (*length < 2) return std::unexpected(MetadataError::InvalidJpeg("Invalid segment length"));
    const std::size_t payload_size = *length - 2u;
    if (payload_size > source.remaining()) return JpegWalkEnd::EndOfData;
    if (wants_payload(marker)) {
      auto payload = source.read(payload_size);
      if (!payload) return std::unexpected(payload.error());
      step.segment.payload = *payload;
    } else if (auto skipped = source.skip(payload_size); !skipped) {
      return std::unexpected(skipped.error());
    }
    step.end = source.offset();
    if (auto visited = visit(step); !visited) return std::unexpected(visited.error());
  }
}

// The bytes are copied, so the blocks do not depend on the segment's span after the call. Extended
// XMP matches neither test and is passed over.
bool classify_app1(const JpegSegment& segment, JpegApp1Blocks& found) {
  if (segment.marker == kMarkerSos) return false;
  if (segment.marker != kMarkerApp1 || !segment.payload) return true;
  const auto payload = *segment.payload;
  if (is_xmp_app1(payload)) {
    const auto packet = xmp_packet_of(payload);
    found.xmp_packet.emplace(packet.begin(), packet.end());
  } else if (is_exif_app1(payload)) {
    const auto block = exif_block_of(payload);
    found.exif_block.emplace(block.begin(), block.end());
  }
  return true;
}

Result<std::vector<std::uint8_t>> build_xmp_app1(std::span<const std::uint8_t> packet) {
  return build_app1(kXmpIdentifier, packet);
}

Result<std::vector<std::uint8_t>> build_exif_app1(std::span<const std::uint8_t> block) {
  return build_app1(kExifIdentifier, block);
}

}  // namespace ordavine
