/*
 * Builds the XMP segments for a save by merging the new properties into the old packet, then
 * bringing the extension it names into line. The main segment is built last because a changed
 * extension gets a new id, which must first be written into the packet's text.
 */
#include "jpeg/jpeg_xmp_segments.hpp"

#include "common/md5.hpp"
#include "jpeg/extended_xmp.hpp"
#include "jpeg/jpeg_segments.hpp"
#include "ordavine/xmp.hpp"
#include "xmp/xmp_merge.hpp"

namespace ordavine {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

Result<XmpSegments> xmp_segments(std::optional<std::span<const std::uint8_t>> old_packet,
                                 const std::vector<std::span<const std::uint8_t>>& extension_payloads,
                                 const TagUpdate& update) {
  // Two packets are needed: one from all merged tags, the other from the given ones alone, which
  // also decides what leaves the extension.
  auto fresh = build_xmp_packet(update.merged);
  if (!fresh) return std::unexpected(fresh.error());
  auto written = build_xmp_packet(update.given);
  if (!written) return std::unexpected(written.error());
  auto merged = merge_xmp_packet(old_packet, *fresh, *written);
  if (!merged) return std::unexpected(merged.error());
  MergedPacket& packet = *merged;

  XmpSegments segments;
  if (packet.extension_id) {
    std::vector<std::span<const std::uint8_t>> pieces;
    // Pieces of other extensions are left out, and the rest keep their order in the file.
    for (const auto payload : extension_payloads) {
      if (extended_xmp_id(payload) == packet.extension_id) pieces.push_back(payload);
    }
    const auto extension = assemble_extended_xmp(pieces);
    const auto pruned = extension ? without_written_properties(*extension, *written) : std::nullopt;
    if (pruned) {
      const std::string id = md5_hex(as_bytes(*pruned));
      replace_all(packet.text, *packet.extension_id, id);
      auto extension_segments = extended_xmp_segments(id, as_bytes(*pruned));
      if (!extension_segments) return std::unexpected(extension_segments.error());
      segments.extension = std::move(*extension_segments);
    } else {
      // Reached when the pieces give no extension or pruning gives no new text; the packet then
      // keeps naming the old id.
      segments.kept_extension_id = packet.extension_id;
    }
  }
  auto main = build_xmp_app1(as_bytes(packet.text));
  if (!main) return std::unexpected(main.error());
  segments.main = std::move(*main);
  return segments;
}

}  // namespace ordavine
