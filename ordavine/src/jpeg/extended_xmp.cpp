/*
 * Splits an extended XMP packet into APP1 segments and joins such pieces again. Both directions
 * share one header layout: identifier, id, full packet length, then the piece's offset, the two
 * numbers being big-endian. Joining accepts pieces in any order but refuses gaps and overlaps.
 */
#include "jpeg/extended_xmp.hpp"

#include <algorithm>
#include <utility>

#include "common/byte_order.hpp"
#include "jpeg/jpeg_segments.hpp"

namespace ordavine {
namespace {

// The 8 is the two 32-bit numbers, so the length sits at kHeaderSize - 8 and the offset at
// kHeaderSize - 4.
constexpr std::size_t kHeaderSize = kExtendedXmpIdentifier.size() + kExtendedXmpIdLength + 8;
// What is left of a segment's 65533 payload bytes after the header.
constexpr std::size_t kPieceLimit = 65533 - kHeaderSize;

}  // namespace

// The ids are not compared here, so the caller must pass payloads of one packet only.
std::optional<std::vector<std::uint8_t>> assemble_extended_xmp(const std::vector<std::span<const std::uint8_t>>& payloads) {
  if (payloads.empty()) return std::nullopt;
  std::optional<std::uint32_t> full_length;
  std::vector<std::pair<std::uint32_t, std::span<const std::uint8_t>>> pieces;
  for (const auto payload : payloads) {
    if (payload.size() < kHeaderSize) return std::nullopt;
    const std::uint32_t length = read_u32(payload, kHeaderSize - 8, true);
    if (full_length && *full_length != length) return std::nullopt;
    full_length = length;
    pieces.emplace_back(read_u32(payload, kHeaderSize - 4, true), payload.subspan(kHeaderSize));
  }
  std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint8_t> packet;
  for (const auto& [offset, piece] : pieces) {
    // Each piece must start exactly where the last ended. The packet never outgrows the full
    // length, so the subtraction can't wrap below zero.
    if (offset != packet.size() || piece.size() > *full_length - packet.size()) return std::nullopt;
    packet.insert(packet.end(), piece.begin(), piece.end());
  }
  if (packet.size() != *full_length) return std::nullopt;
  return packet;
}

Result<std::vector<std::vector<std::uint8_t>>> extended_xmp_segments(std::string_view id,
                                                                     std::span<const std::uint8_t> packet) {
  std::vector<std::vector<std::uint8_t>> segments;
  // The second condition gives an empty packet one segment with just a header. A packet of
  // kPieceLimit + 1 bytes gives two, the second holding one byte.
  for (std::size_t offset = 0; offset < packet.size() || segments.empty(); offset += kPieceLimit) {
    std::vector<std::uint8_t> payload(kExtendedXmpIdentifier.begin(), kExtendedXmpIdentifier.end());
    // The id must be kExtendedXmpIdLength bytes long, or the numbers after it land where
    // assembling doesn't look.
    payload.insert(payload.end(), id.begin(), id.end());
    append_u32(payload, static_cast<std::uint32_t>(packet.size()), true);
    append_u32(payload, static_cast<std::uint32_t>(offset), true);
    const auto piece = packet.subspan(offset, std::min(kPieceLimit, packet.size() - offset));
    payload.insert(payload.end(), piece.begin(), piece.end());
    auto segment = build_segment(kMarkerApp1, payload);
    if (!segment) return std::unexpected(segment.error());
    segments.push_back(std::move(*segment));
  }
  return segments;
}

}  // namespace ordavine
