#pragma once
// The marker segments of a JPEG file: the walk from the start-of-image marker
// to the start of scan, which the reading and the rebuilding share, and the
// APP1 segments that carry EXIF and XMP.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ordavine/errors.hpp"
#include "tags/byte_source.hpp"

namespace ordavine {

inline constexpr std::uint16_t kMarkerSoi = 0xFFD8;
inline constexpr std::uint16_t kMarkerEoi = 0xFFD9;
inline constexpr std::uint16_t kMarkerSos = 0xFFDA;
inline constexpr std::uint16_t kMarkerApp0 = 0xFFE0;
inline constexpr std::uint16_t kMarkerApp1 = 0xFFE1;
inline constexpr std::uint16_t kMarkerApp2 = 0xFFE2;
inline constexpr std::uint16_t kMarkerApp13 = 0xFFED;

// The identifier of an APP1 segment holding a piece of an extended XMP packet,
// followed by the packet's id (32 hexadecimal digits), its full length and the
// piece's offset (32 bits each), then the piece.
inline constexpr std::string_view kExtendedXmpIdentifier{"http://ns.adobe.com/xmp/extension/\0", 35};
inline constexpr std::size_t kExtendedXmpIdLength = 32;

bool is_restart_marker(std::uint16_t marker);
bool is_start_of_frame(std::uint16_t marker);

struct JpegSegment {
  std::uint16_t marker = 0;
  // The payload after the length field; absent for SOS, EOI and RST, and for
  // segments whose payload the walk was not asked to read.
  std::optional<std::span<const std::uint8_t>> payload;
};

// One marker met by the walk, with the source offsets of its 0xFF (after any
// fill bytes) and of the first byte after its payload.
struct JpegStep {
  JpegSegment segment;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

enum class JpegWalkEnd { StartOfScan, EndOfData };

// Walks the segments from the source's position (just after SOI) up to and
// including the first SOS. Bytes that are not a marker are passed over, and so
// are fill bytes (extra 0xFF before a code) and stuffed 0xFF 0x00 pairs. The
// walk ends quietly at the end of the data or at a segment cut short; a length
// field below 2 is "Invalid segment length". Only payloads for which
// `wants_payload` says yes are read; the others are skipped unread.
Result<JpegWalkEnd> walk_jpeg_segments(ByteSource& source, bool (*wants_payload)(std::uint16_t marker),
                                       const std::function<Result<void>(const JpegStep&)>& visit);

// What the APP1 segments before the first SOS hold; the last one of each kind wins.
struct JpegApp1Blocks {
  std::optional<std::vector<std::uint8_t>> exif_block;
  std::optional<std::vector<std::uint8_t>> xmp_packet;
};

// Keeps the EXIF block or XMP packet of an APP1 segment. Returns whether the
// walk goes on: false for SOS only.
bool classify_app1(const JpegSegment& segment, JpegApp1Blocks& found);

bool is_xmp_app1(std::span<const std::uint8_t> payload);
bool is_exif_app1(std::span<const std::uint8_t> payload);
bool is_jfif_app0(std::span<const std::uint8_t> payload);
// The id (32 hexadecimal digits) of an APP1 payload that holds a piece of an
// extended XMP packet; nothing for any other payload.
std::optional<std::string_view> extended_xmp_id(std::span<const std::uint8_t> payload);
// The packet of a payload for which is_xmp_app1 holds.
std::span<const std::uint8_t> xmp_packet_of(std::span<const std::uint8_t> payload);
// The EXIF block of a payload for which is_exif_app1 holds.
std::span<const std::uint8_t> exif_block_of(std::span<const std::uint8_t> payload);

// Marker, length, payload. SegmentTooLarge when the length is above 65535.
Result<std::vector<std::uint8_t>> build_segment(std::uint16_t marker, std::span<const std::uint8_t> payload);
// 0xFF 0xE1, length, XMP identifier, packet. SegmentTooLarge above 65535.
Result<std::vector<std::uint8_t>> build_xmp_app1(std::span<const std::uint8_t> packet);
// 0xFF 0xE1, length, "Exif" and two zero bytes, block. SegmentTooLarge above 65535.
Result<std::vector<std::uint8_t>> build_exif_app1(std::span<const std::uint8_t> block);

}  // namespace ordavine
