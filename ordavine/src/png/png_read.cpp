/*
 * Walks a PNG's chunks once, front to back, and builds a tag set from the image size, the EXIF
 * block and the text chunks. The scope picks a predicate that tells read_png_chunk whose data to
 * hold, and the loop skips chunks that come back without it. EXIF and XMP from their own chunks
 * are applied as they are met. Those from raw profiles wait in locals until the loop ends, because
 * a chunk that outranks them may still follow.
 */
#include <string>

#include "ordavine/exif.hpp"
#include "png/png_chunks.hpp"
#include "png/png_container.hpp"
#include "png/png_text.hpp"
#include "tags/xmp_tags.hpp"

namespace ordavine {

namespace {

// The caller makes sure that four bytes exist from `at`. Bytes 00 00 02 80 give 640.
std::uint32_t big_endian_u32(const std::vector<std::uint8_t>& data, std::size_t at) {
  return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) |
         data[at + 3];
}

// A keyword is given for text chunks only.
bool wanted_for_tags(std::string_view type, std::string_view keyword) {
  return type == "IHDR" || type == "eXIf" || is_read_keyword(keyword);
}

bool wanted_for_exif(std::string_view type, std::string_view keyword) {
  return type == "IHDR" || type == "eXIf" || is_exif_profile_keyword(keyword);
}

}  // namespace

Result<TagSet> read_png(ByteSource& file, InflateBudget& budget, PngReadScope scope) {
  if (auto signature = read_png_signature(file); !signature) return std::unexpected(signature.error());
  const WantedChunk wanted = scope == PngReadScope::ExifOnly ? wanted_for_exif : wanted_for_tags;
  TagSet tags;
  bool exif_read = false, xmp_read = false;
  std::optional<TagMap> profile_exif;
  std::optional<std::vector<std::uint8_t>> profile_xmp;
  for (;;) {
    auto chunk = read_png_chunk(file, wanted, PassOver::Unread);
    if (!chunk) return std::unexpected(chunk.error());
    if (!*chunk || (*chunk)->is("IEND")) break;
    const PngChunk& c = **chunk;
    if (!c.held) continue;
    // Width and height fill the first eight bytes; a shorter header sets neither tag.
    if (c.is("IHDR") && c.data.size() >= 8) {
      tags.exif.insert_or_assign("ImageWidth", std::to_string(big_endian_u32(c.data, 0)));
      tags.exif.insert_or_assign("ImageHeight", std::to_string(big_endian_u32(c.data, 4)));
    } else if (c.is("eXIf")) {
      if (auto exif = parse_tiff_header(exif_block_of_chunk(c))) {
        // Replaces the whole map, so the size tags set from "IHDR" stay only if the block has its
        // own. A block that does not parse leaves the map as it was.
        tags.exif = std::move(exif->tags);
        exif_read = true;
      }
    } else if (c.is("tEXt") || c.is("zTXt") || c.is("iTXt")) {
      const auto entry = read_png_text(c, budget);
      // An unreadable text is skipped and does not fail the read.
      if (!entry) continue;
      read_png_itxt(entry->keyword, entry->text, tags);
      xmp_read = xmp_read || is_xmp_keyword(entry->keyword);
      if (auto profile = read_raw_profile(*entry)) {
        if (profile->kind == RawProfile::Kind::Xmp) {
          profile_xmp = std::move(profile->bytes);
        } else if (auto exif = parse_tiff_header(profile->bytes)) {
          profile_exif = std::move(exif->tags);
        }
      }
    }
  }
  // Metadata kept the old way counts only where no chunk of its own holds it.
  if (!exif_read && profile_exif) tags.exif = std::move(*profile_exif);
  if (!xmp_read && profile_xmp) apply_xmp_packet(*profile_xmp, tags);
  return tags;
}

Result<TagSet> read_png(ByteSource& file, PngReadScope scope) {
  InflateBudget budget;
  return read_png(file, budget, scope);
}

}  // namespace ordavine
