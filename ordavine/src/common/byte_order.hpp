/*
 * Turns 16-bit and 32-bit unsigned numbers into bytes and back by shifting, so the result does not
 * depend on the machine's own byte order. The 32-bit functions build on the 16-bit ones and add
 * only the order of the two halves.
 */
#pragma once
// Fixed-width numbers in either byte order. Readers expect the caller to have
// checked that the bytes are there.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ordavine {

// The bytes 12 34 (hex) give 0x1234 when big_endian is set and 0x3412 when it is not.
inline std::uint16_t read_u16(std::span<const std::uint8_t> data, std::size_t at, bool big_endian) {
  const unsigned a = data[at], b = data[at + 1];
  return static_cast<std::uint16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
}

inline std::uint32_t read_u32(std::span<const std::uint8_t> data, std::size_t at, bool big_endian) {
  const std::uint32_t hi = read_u16(data, at, big_endian), lo = read_u16(data, at + 2, big_endian);
  return big_endian ? (hi << 16) | lo : (lo << 16) | hi;
}

inline void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value, bool big_endian) {
  const auto hi = static_cast<std::uint8_t>(value >> 8), lo = static_cast<std::uint8_t>(value);
  out.push_back(big_endian ? hi : lo);
  out.push_back(big_endian ? lo : hi);
}

inline void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value, bool big_endian) {
  const auto hi = static_cast<std::uint16_t>(value >> 16), lo = static_cast<std::uint16_t>(value);
  // The flag orders the halves here and the bytes within each half in append_u16.
  append_u16(out, big_endian ? hi : lo, big_endian);
  append_u16(out, big_endian ? lo : hi, big_endian);
}

}  // namespace ordavine
