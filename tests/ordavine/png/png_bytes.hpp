/*
 * Builds PNG streams piece by piece, for tests to join with concat: the signature first, then
 * chunks. The text helpers lay out a keyword and its body and pass them to chunk(), which adds the
 * length and CRC. A wrong CRC has to be asked for.
 */
#pragma once
// Hand-made PNG byte streams for the container tests.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tags/test_bytes.hpp"
#include <zlib.h>

namespace ordavine::test {

inline void put_u32(Bytes& out, std::uint32_t value) {
  // Most significant byte first, as PNG stores integers: 640 becomes 00 00 02 80.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk with its correct CRC, or with `crc` when given.
inline Bytes chunk(std::string_view type, const Bytes& data, std::optional<std::uint32_t> crc = std::nullopt) {
  Bytes out;
  out.reserve(12 + data.size());
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers type and data but not the length; exactly four type bytes are read.
  uLong computed = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
  // An empty vector may give a null pointer, for which crc32 returns its initial value and loses
  // the type's CRC.
  if (!data.empty()) computed = crc32(computed, data.data(), static_cast<uInt>(data.size()));
  put_u32(out, crc.value_or(static_cast<std::uint32_t>(computed)));
  return out;
}

inline Bytes zlib_compressed(std::string_view text) {
  uLongf size = compressBound(text.size());
  Bytes out(size);
  // size goes in as the buffer's capacity and comes back as the stream's length.
  compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
  out.resize(size);
  return out;
}

inline Bytes text_chunk(std::string_view keyword, std::string_view text) {
  return chunk("tEXt", concat({text_bytes(keyword), {0}, text_bytes(text)}));
}
inline Bytes ztxt_chunk(std::string_view keyword, const Bytes& stream) {
  return chunk("zTXt", concat({text_bytes(keyword), {0, 0}, stream}));
}
inline Bytes itxt_chunk(std::string_view keyword, std::string_view text, bool compressed = false) {
  const Bytes body = compressed ? zlib_compressed(text) : text_bytes(text);
  // After the keyword's terminator come the compression flag, method 0, and the terminators of an
  // empty language tag and translated keyword.
  return chunk("iTXt", concat({text_bytes(keyword), {0, static_cast<std::uint8_t>(compressed ? 1 : 0), 0, 0, 0}, body}));
}

inline const Bytes kSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// 640 by 480, 8-bit greyscale.
inline const Bytes kIhdr = chunk("IHDR", {0, 0, 2, 0x80, 0, 0, 1, 0xE0, 8, 0, 0, 0, 0});
inline const Bytes kIdat = chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
inline const Bytes kIend{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

}  // namespace ordavine::test
