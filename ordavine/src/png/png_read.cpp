#include <string>

#include "ordavine/exif.hpp"
#include "png/png_chunks.hpp"
#include "png/png_container.hpp"
#include "png/png_text.hpp"

namespace ordavine {

namespace {

std::uint32_t big_endian_u32(const std::vector<std::uint8_t>& data, std::size_t at) {
  return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) |
         data[at + 3];
}

}  // namespace

Result<TagSet> read_png(ByteSource& file) {
  if (auto signature = read_png_signature(file); !signature) return std::unexpected(signature.error());
  TagSet tags;
  for (;;) {
    auto chunk = read_png_chunk(file);
    if (!chunk) return std::unexpected(chunk.error());
    if (!*chunk || (*chunk)->is("IEND")) break;
    const PngChunk& c = **chunk;
    if (c.is("IHDR") && c.data.size() >= 8) {
      tags.exif.insert_or_assign("ImageWidth", std::to_string(big_endian_u32(c.data, 0)));
      tags.exif.insert_or_assign("ImageHeight", std::to_string(big_endian_u32(c.data, 4)));
    } else if (c.is("eXIf")) {
      if (auto exif = parse_tiff_header(c.data)) tags.exif = std::move(exif->tags);
    } else if (c.is("tEXt") || c.is("zTXt") || c.is("iTXt")) {
      if (auto entry = read_png_text(c)) read_png_itxt(entry->keyword, entry->text, tags);
    }
  }
  return tags;
}

}  // namespace ordavine
