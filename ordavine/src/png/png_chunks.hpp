#pragma once
// PNG chunks: reading them one at a time, writing them with a fresh CRC, and
// the two chunks the package makes itself.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ordavine/errors.hpp"
#include "tags/byte_source.hpp"

namespace ordavine {

inline constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct PngChunk {
  std::uint32_t length = 0;
  std::array<char, 4> chunk_type{};
  std::vector<std::uint8_t> data;
  std::uint32_t crc = 0;  // as stored; never checked, always recomputed on writing

  bool is(std::string_view type) const { return std::string_view(chunk_type.data(), 4) == type; }
};

// Reads the 8-byte signature: Io when the file is shorter, InvalidPng
// "Invalid PNG signature" when the bytes differ.
Result<void> read_png_signature(ByteSource& file);

// The next chunk, or nothing at the end of the chunks (also with up to three
// stray bytes left). A chunk cut short, or one declaring more data than the
// file has left, is the end-of-file error.
Result<std::optional<PngChunk>> read_png_chunk(ByteSource& file);

void write_png_chunk(std::vector<std::uint8_t>& out, const PngChunk& chunk);

// A chunk of the four-letter type holding the data, with its CRC.
PngChunk make_chunk(std::string_view type, std::vector<std::uint8_t> data);

PngChunk build_exif_chunk(std::span<const std::uint8_t> block);

// What comes before an EXIF block in a JPEG segment, and so in what some
// writers put into a PNG: "Exif" and two zero bytes.
inline constexpr std::string_view kJpegExifIdentifier{"Exif\0\0", 6};

// The EXIF block of an "eXIf" chunk: its data, without a JPEG's identifier
// where a writer put one first.
std::span<const std::uint8_t> exif_block_of_chunk(const PngChunk& chunk);

// An uncompressed "iTXt" chunk "XML:com.adobe.xmp" holding the packet.
PngChunk build_xmp_itxt_chunk(std::string_view packet);


}  // namespace ordavine
