#pragma once
// Hand-made JPEG byte streams for the container tests: only the marker
// structure is real, the scan data is filler.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "tags/test_bytes.hpp"

namespace ordavine::test {

inline Bytes segment(std::uint8_t code, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes out{0xFF, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  out.reserve(2 + length);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline Bytes exif_app1(const Bytes& block) { return segment(0xE1, concat({text_bytes({"Exif\0\0", 6}), block})); }

inline Bytes xmp_app1(std::string_view packet) {
  return segment(0xE1, concat({text_bytes({"http://ns.adobe.com/xap/1.0/\0", 29}), text_bytes(packet)}));
}

inline const Bytes kSoi{0xFF, 0xD8};
inline const Bytes kApp0 = segment(0xE0, text_bytes({"JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14}));
// Baseline frame header: precision 8, 480 lines, 640 samples per line, one component.
inline const Bytes kSof0 = segment(0xC0, {8, 0x01, 0xE0, 0x02, 0x80, 1, 1, 0x11, 0});
inline const Bytes kScan = concat({segment(0xDA, {1, 1, 0, 0, 63, 0}), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56}, {0xFF, 0xD9}});

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace ordavine::test
