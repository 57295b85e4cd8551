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
#include "tags/new_file.hpp"

namespace ordavine {

inline constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct PngChunk {
  std::uint32_t length = 0;
  std::array<char, 4> chunk_type{};
  std::vector<std::uint8_t> data;  // empty where the walk passed over the data
  std::uint32_t crc = 0;           // as stored; never trusted, always recomputed on writing
  std::uint64_t offset = 0;        // of the length field, from where the source began
  bool held = true;                // the data was read into `data`
  // The CRC over the type and the data, where the walk read the data.
  std::optional<std::uint32_t> fresh_crc;

  std::string_view type() const { return {chunk_type.data(), 4}; }
  bool is(std::string_view name) const { return type() == name; }
};

// Reads the 8-byte signature: Io when the file is shorter, InvalidPng
// "Invalid PNG signature" when the bytes differ.
Result<void> read_png_signature(ByteSource& file);

// Whether a walk reads a chunk's data, by the chunk's type and, for a text
// chunk, its keyword (empty for other chunks, and for a text chunk whose
// first 80 bytes hold no keyword terminator: no PNG keyword is longer).
using WantedChunk = bool (*)(std::string_view type, std::string_view keyword);

// What a walk does with the data of a chunk it does not want: pass over it
// unread, or read it piece by piece for its CRC, so that the chunk can be
// copied from the file with a correct one.
enum class PassOver { Unread, CheckingCrc };

// The next chunk, or nothing at the end of the chunks (also with up to three
// stray bytes left). A chunk cut short, or one declaring more data than the
// file has left, is the end-of-file error. Data is read in pieces of at most
// 64 KiB, so a chunk costs no more memory than what is kept of it.
Result<std::optional<PngChunk>> read_png_chunk(ByteSource& file, WantedChunk wanted, PassOver pass_over);

// Appends a held chunk with a fresh CRC.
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

// Puts a chunk as it was into the new file with a correct CRC: a held one
// written anew, any other copied from the old file (its CRC made anew where
// the stored one is wrong).
void keep_png_chunk(NewFile& out, const PngChunk& chunk);

}  // namespace ordavine
