/*
 * Reads PNG chunks from a source one after another and puts them into a new file, either from
 * memory or as ranges copied from the old file. The reader asks a callback which chunks to hold;
 * for the others it skips the data or runs it through the CRC. What it records (offset, length,
 * stored and computed CRC) is what the copying step later needs. A walk therefore starts after the
 * signature, and must check CRCs if the chunks it does not hold are to be copied.
 */
#include "png/png_chunks.hpp"

#include <algorithm>
#include <zlib.h>

namespace ordavine {

namespace {

void append_u32_be(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// No PNG keyword is longer than 79 bytes.
constexpr std::uint32_t kKeywordSpan = 80;
constexpr std::size_t kPieceSize = 64 * 1024;

// Reads `count` bytes in pieces, handing each to `take`.
template <class Take>
Result<void> read_in_pieces(ByteSource& file, std::uint64_t count, Take&& take) {
  // The count falls by what each read delivered, and a count of zero reads nothing.
  while (count > 0) {
    auto piece = file.read(static_cast<std::size_t>(std::min<std::uint64_t>(count, kPieceSize)));
    if (!piece) return std::unexpected(piece.error());
    take(*piece);
    count -= piece->size();
  }
  return {};
}

// A chunk's CRC covers its type, then its data.
uLong crc_of_type(const std::array<char, 4>& type) {
  return crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(type.data()), 4);
}

uLong crc_with(uLong crc, std::span<const std::uint8_t> data) {
  // crc32_z takes a size_t length, so a chunk of up to 4 GiB needs no splitting. A null
  // buffer would make zlib answer its initial value, hence no call for empty data.
  return data.empty() ? crc : crc32_z(crc, data.data(), data.size());
}

std::uint32_t crc_of(const PngChunk& chunk) {
  return static_cast<std::uint32_t>(crc_with(crc_of_type(chunk.chunk_type), chunk.data));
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

Result<std::optional<PngChunk>> read_png_chunk(ByteSource& file, WantedChunk wanted, PassOver pass_over) {
  // Fewer than four bytes cannot hold a length field; they are consumed, and the walk ends without
  // an error.
  if (file.remaining() < 4) {
    (void)file.skip(file.remaining());
    return std::nullopt;
  }
  PngChunk chunk;
  chunk.offset = file.offset();
  auto length = file.read_u32_be();
  if (!length) return std::unexpected(length.error());
  chunk.length = *length;
  auto type = file.read(4);
  if (!type) return std::unexpected(type.error());
  std::copy_n(type->begin(), chunk.chunk_type.size(), chunk.chunk_type.begin());
  // Checked before any data is read, so the reservation below never exceeds what the source has
  // left. The four CRC bytes are not counted here: if they are missing, the last read fails.
  if (chunk.length > file.remaining()) return std::unexpected(MetadataError::Io(IoError::unexpected_eof()));

  // The data's first bytes, enough for a text chunk's keyword and its terminator.
  std::vector<std::uint8_t> first;
  // This views into `first`, which must stay unchanged until `wanted` has been called.
  std::string_view keyword;
  if (chunk.is("tEXt") || chunk.is("zTXt") || chunk.is("iTXt")) {
    auto bytes = file.read(std::min<std::uint32_t>(chunk.length, kKeywordSpan));
    if (!bytes) return std::unexpected(bytes.error());
    first.assign(bytes->begin(), bytes->end());
    if (const auto zero = std::find(first.begin(), first.end(), 0); zero != first.end()) {
      keyword = {reinterpret_cast<const char*>(first.data()), static_cast<std::size_t>(zero - first.begin())};
    }
  }
  chunk.held = wanted(chunk.type(), keyword);
  // For a text chunk of 1000 bytes, 80 are already read and 920 remain; one of 30 bytes leaves
  // none. Other chunks still have all their data ahead.
  const std::uint64_t rest = chunk.length - first.size();
  if (chunk.held || pass_over == PassOver::CheckingCrc) {
    uLong crc = crc_of_type(chunk.chunk_type);
    // Both the keyword bytes and the later pieces go through here, so the CRC and the held data
    // see the same bytes in file order.
    const auto take = [&](std::span<const std::uint8_t> piece) {
      crc = crc_with(crc, piece);
      if (chunk.held) chunk.data.insert(chunk.data.end(), piece.begin(), piece.end());
    };
    if (chunk.held) chunk.data.reserve(chunk.length);
    // These bytes have already left the source, so without this call they would be absent from
    // both the CRC and the data.
    take(first);
    if (auto read = read_in_pieces(file, rest, take); !read) return std::unexpected(read.error());
    chunk.fresh_crc = static_cast<std::uint32_t>(crc);
  } else if (auto skipped = file.skip(rest); !skipped) {
    return std::unexpected(skipped.error());
  }
  auto crc = file.read_u32_be();
  if (!crc) return std::unexpected(crc.error());
  // A stored CRC that differs from the computed one is no error here; both are kept for the caller
  // to compare.
  chunk.crc = *crc;
  return chunk;
}

PngChunk make_chunk(std::string_view type, std::vector<std::uint8_t> data) {
  PngChunk chunk;
  // The type must have at least four characters, as exactly four are copied.
  std::copy_n(type.begin(), 4, chunk.chunk_type.begin());
  chunk.length = static_cast<std::uint32_t>(data.size());
  chunk.data = std::move(data);
  chunk.crc = crc_of(chunk);
  return chunk;
}

void write_png_chunk(std::vector<std::uint8_t>& out, const PngChunk& chunk) {
  // The length comes from the data itself, not from `chunk.length`, so data changed after reading
  // is still written with a matching length.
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
  // The packet starts at byte 22: 17 for the keyword and five zeros.
  std::vector<std::uint8_t> data(keyword.begin(), keyword.end());
  // Keyword terminator, compression flag and method, empty language tag and translated keyword.
  data.insert(data.end(), {0, 0, 0, 0, 0});
  data.insert(data.end(), packet.begin(), packet.end());
  return make_chunk("iTXt", std::move(data));
}

void keep_png_chunk(NewFile& out, const PngChunk& chunk) {
  if (chunk.held) return write_png_chunk(out.made(), chunk);
  // Length field, type and data: 108 bytes for a chunk of 100, or 112 with its CRC. The sum is
  // widened first because a length near 4 GiB would wrap in 32 bits.
  const std::uint64_t before_crc = 8 + std::uint64_t{chunk.length};
  // A chunk passed over unread has no fresh CRC, and `value()` throws for it.
  if (chunk.fresh_crc.value() == chunk.crc) return out.copy(chunk.offset, before_crc + 4);
  // The copy stops just before the stored CRC, and the computed one must be appended right after
  // it to take its place.
  out.copy(chunk.offset, before_crc);
  append_u32_be(out.made(), *chunk.fresh_crc);
}

std::span<const std::uint8_t> exif_block_of_chunk(const PngChunk& chunk) {
  const std::span<const std::uint8_t> data(chunk.data);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // The result points into the chunk's own data, so the chunk must outlive it. Data shorter than
  // the identifier is returned whole.
  return text.starts_with(kJpegExifIdentifier) ? data.subspan(kJpegExifIdentifier.size()) : data;
}

}  // namespace ordavine
