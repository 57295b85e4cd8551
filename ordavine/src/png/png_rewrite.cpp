#include <algorithm>

#include "ordavine/exif.hpp"
#include "ordavine/xmp.hpp"
#include "png/png_chunks.hpp"
#include "png/png_container.hpp"
#include "png/png_text.hpp"
#include "xmp/xmp_merge.hpp"

namespace ordavine {

namespace {

// What a chunk is to the rewrite.
enum class Role {
  Exif,        // an "eXIf" chunk, or a raw profile holding an EXIF block
  Xmp,         // a text chunk holding the XMP packet, or a raw profile holding one
  ImageOrEnd,  // "IDAT" or "IEND"
  // Apple's "iDOT", which locates the image data by its distance from itself:
  // new chunks go before it, so that the distance stays.
  ImageDataIndex,
  Other,
};

struct OldChunks {
  std::vector<PngChunk> chunks;  // up to and with "IEND"; only the metadata held
  std::vector<Role> roles;
  std::optional<std::vector<std::uint8_t>> exif_block;  // the one a reader takes
  std::optional<std::vector<std::uint8_t>> xmp_packet;
};

// The chunks whose data the rewrite reads: those it replaces or updates and
// those that tell which ones these are. A keyword is given for text chunks only.
bool wanted_for_rewrite(std::string_view type, std::string_view keyword) {
  return type == "eXIf" || is_read_keyword(keyword) || is_updated_keyword(keyword);
}

Result<OldChunks> read_chunks(ByteSource& file) {
  OldChunks old;
  InflateBudget budget;
  std::optional<std::vector<std::uint8_t>> profile_exif, profile_xmp;
  std::vector<std::vector<std::uint8_t>> packets;  // the XMP chunks', in file order
  for (;;) {
    auto next = read_png_chunk(file, wanted_for_rewrite, PassOver::CheckingCrc);
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    PngChunk& chunk = **next;
    Role role = Role::Other;
    if (chunk.is("IDAT") || chunk.is("IEND")) {
      role = Role::ImageOrEnd;
    } else if (chunk.is("iDOT")) {
      role = Role::ImageDataIndex;
    } else if (chunk.is("eXIf")) {
      role = Role::Exif;
      const auto block = exif_block_of_chunk(chunk);
      if (parse_tiff_header(block)) old.exif_block.emplace(block.begin(), block.end());
    } else if (chunk.held) {  // a text chunk
      if (const auto entry = read_png_text(chunk, budget)) {
        if (is_xmp_keyword(entry->keyword) || (chunk.is("iTXt") && is_replaced_itxt_keyword(entry->keyword))) {
          role = Role::Xmp;
          if (is_xmp_keyword(entry->keyword)) packets.emplace_back(entry->text.begin(), entry->text.end());
        } else if (auto profile = read_raw_profile(*entry)) {
          // An EXIF profile counts only when it holds a block the reader
          // takes, as an "eXIf" chunk does; otherwise the text stays as it is.
          if (profile->kind == RawProfile::Kind::Xmp) {
            role = Role::Xmp;
            profile_xmp = std::move(profile->bytes);
          } else if (parse_tiff_header(profile->bytes)) {
            role = Role::Exif;
            profile_exif = std::move(profile->bytes);
          }
        }
      }
    }
    old.roles.push_back(role);
    old.chunks.push_back(std::move(chunk));
    if (old.chunks.back().is("IEND")) break;  // whatever follows is not part of the picture
  }
  if (!old.exif_block) old.exif_block = std::move(profile_exif);
  old.xmp_packet = packet_to_edit({packets.begin(), packets.end()});
  if (!old.xmp_packet) old.xmp_packet = std::move(profile_xmp);
  return old;
}

// The EXIF block the new file holds: the old one with the merged entries laid
// over it, in its own byte order (a maker note depends on it); a new
// big-endian one when there was none; nothing when there is nothing to hold.
Result<std::optional<std::vector<std::uint8_t>>> new_exif_block(const OldChunks& old, const TagMap& exif,
                                                                const TextCopies& copies) {
  std::optional<std::vector<std::uint8_t>> none;
  if (old.exif_block) {
    if (exif.empty() && copies.empty()) return old.exif_block;
    const auto order = parse_tiff_header(*old.exif_block);
    if (!order) return std::unexpected(order.error());
    auto block = rewrite_exif_block(*old.exif_block, exif, order->big_endian, copies);
    if (!block) return std::unexpected(block.error());
    return std::optional(std::move(*block));
  }
  if (exif.empty()) return none;
  auto block = build_exif_ifd(exif, true);
  if (!block) return std::unexpected(block.error());
  return std::optional(std::move(*block));
}

Result<PngChunk> new_xmp_chunk(const OldChunks& old, const TagUpdate& update) {
  auto fresh = build_xmp_packet(update.merged);
  if (!fresh) return std::unexpected(fresh.error());
  auto written = build_xmp_packet(update.given);
  if (!written) return std::unexpected(written.error());
  std::optional<std::span<const std::uint8_t>> old_packet;
  if (old.xmp_packet) old_packet = *old.xmp_packet;
  auto merged = merge_xmp_packet(old_packet, *fresh, *written);
  if (!merged) return std::unexpected(merged.error());
  return build_xmp_itxt_chunk(merged->text);
}

}  // namespace

Result<NewFile> rewrite_png(ByteSource& file, const TagUpdate& update) {
  if (auto signature = read_png_signature(file); !signature) return std::unexpected(signature.error());
  auto old = read_chunks(file);
  if (!old) return std::unexpected(old.error());
  if (std::find(old->roles.begin(), old->roles.end(), Role::ImageOrEnd) == old->roles.end()) {
    return std::unexpected(MetadataError::InvalidPng("No IDAT or IEND chunk"));
  }
  auto xmp = new_xmp_chunk(*old, update);
  if (!xmp) return std::unexpected(xmp.error());
  const TextCopies copies = text_copies(update.given);
  auto exif_block = new_exif_block(*old, update.merged.exif, copies);
  if (!exif_block) return std::unexpected(exif_block.error());
  std::optional<PngChunk> exif;
  if (*exif_block) exif = build_exif_chunk(**exif_block);

  NewFile out;
  out.made().assign(kPngSignature.begin(), kPngSignature.end());
  const auto put_once = [&](std::optional<PngChunk>& chunk) {
    if (chunk) write_png_chunk(out.made(), *chunk);
    chunk.reset();
  };
  std::optional<PngChunk> xmp_due(std::move(*xmp));
  const auto updated_texts = updated_text_chunks(old->chunks, copies);
  if (!updated_texts) return std::unexpected(updated_texts.error());
  for (std::size_t i = 0; i < old->chunks.size(); ++i) {
    switch (old->roles[i]) {
      case Role::ImageOrEnd:
      case Role::ImageDataIndex:
        put_once(xmp_due);
        put_once(exif);
        keep_png_chunk(out, old->chunks[i]);
        break;
      case Role::Exif:
        put_once(exif);
        break;
      case Role::Xmp:
        put_once(xmp_due);
        break;
      case Role::Other:
        if (const auto& updated = (*updated_texts)[i]) {
          write_png_chunk(out.made(), *updated);
        } else {
          keep_png_chunk(out, old->chunks[i]);
        }
        break;
    }
  }
  return out;
}

Result<std::vector<std::uint8_t>> rewrite_png(std::span<const std::uint8_t> file, const TagUpdate& update) {
  MemorySource source(file);
  auto rewritten = rewrite_png(source, update);
  if (!rewritten) return std::unexpected(rewritten.error());
  return rewritten->join(file);
}

}  // namespace ordavine
