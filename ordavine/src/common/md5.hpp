#pragma once
// The MD5 digest (RFC 1321), which IPTC digests and extended XMP ids are made of.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace ordavine {

std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> data);

// The digest as 32 upper-case hexadecimal digits, as extended XMP ids are written.
std::string md5_hex(std::span<const std::uint8_t> data);

}  // namespace ordavine
