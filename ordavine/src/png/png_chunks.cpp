#include "png/png_chunks.hpp"

#include <algorithm>
#include <zlib.h>


namespace ordavine {

namespace {

void append_u32_be(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t crc_of(const PngChunk& chunk) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.chunk_type.data()), 4);
  // crc32_z takes a size_t length, so a chunk of up to 4 GiB needs no splitting. A null
  // buffer would make zlib answer its initial value, hence no call for empty data.
  if (!chunk.data.empty()) crc = crc32_z(crc, chunk.data.data(), chunk.data.size());
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

Result<void> read_png_signature(ByteSource& file) {
  auto signature = file.read(kPngSignature.size());
  if (!signature) return std::unexpected(signature.error());
  if (!std::equal(kPngSignature.begin(), kPngSignature.end(), signature->begin())) {
    return std::unexpected(MetadataError::InvalidPng("Invalid PNG signature"));
  }
  return {};
}

Result<std::optional<PngChunk>> read_png_chunk(ByteSource& file) {
  if (file.remaining() < 4) {
    (void)file.skip(file.remaining());
    return std::nullopt;
  }
  PngChunk chunk;
  auto length = file.read_u32_be();
  if (!length) return std::unexpected(length.error());
  chunk.length = *length;
  auto type = file.read(4);
  if (!type) return std::unexpected(type.error());
  std::copy_n(type->begin(), chunk.chunk_type.size(), chunk.chunk_type.begin());
  auto data = file.read(chunk.length);
  if (!data) return std::unexpected(data.error());
  chunk.data.assign(data->begin(), data->end());
  auto crc = file.read_u32_be();
  if (!crc) return std::unexpected(crc.error());
  chunk.crc = *crc;
  return chunk;
}

PngChunk make_chunk(std::string_view type, std::vector<std::uint8_t> data) {
  PngChunk chunk;
  std::copy_n(type.begin(), 4, chunk.chunk_type.begin());
  chunk.length = static_cast<std::uint32_t>(data.size());
  chunk.data = std::move(data);
  chunk.crc = crc_of(chunk);
  return chunk;
}

void write_png_chunk(std::vector<std::uint8_t>& out, const PngChunk& chunk) {
  append_u32_be(out, static_cast<std::uint32_t>(chunk.data.size()));
  out.insert(out.end(), chunk.chunk_type.begin(), chunk.chunk_type.end());
  out.insert(out.end(), chunk.data.begin(), chunk.data.end());
  append_u32_be(out, crc_of(chunk));
}

PngChunk build_exif_chunk(std::span<const std::uint8_t> block) {
  return make_chunk("eXIf", {block.begin(), block.end()});
}

PngChunk build_xmp_itxt_chunk(std::string_view packet) {
  constexpr std::string_view keyword = "XML:com.adobe.xmp";
  std::vector<std::uint8_t> data(keyword.begin(), keyword.end());
  // Keyword terminator, compression flag and method, empty language tag and translated keyword.
  data.insert(data.end(), {0, 0, 0, 0, 0});
  data.insert(data.end(), packet.begin(), packet.end());
  return make_chunk("iTXt", std::move(data));
}

std::span<const std::uint8_t> exif_block_of_chunk(const PngChunk& chunk) {
  const std::span<const std::uint8_t> data(chunk.data);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  return text.starts_with(kJpegExifIdentifier) ? data.subspan(kJpegExifIdentifier.size()) : data;
}

}  // namespace ordavine
