// Any bytes as an EXIF block: reading, and rewriting what was read with a
// few entries changed, in both byte orders, must end without a fault.
#include <cstddef>
#include <cstdint>

#include "ordavine/exif.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> block(data, size);
  auto read = ordavine::parse_tiff_header(block);
  if (!read) return 0;
  ordavine::TagMap changes = read->tags;
  changes["UserComment"] = "{\"k\":1}";
  changes["XResolution"] = "350";
  for (const bool big_endian : {false, true}) {
    if (const auto rewritten = ordavine::rewrite_exif_block(block, changes, big_endian)) {
      (void)ordavine::parse_tiff_header(*rewritten);
    }
  }
  (void)ordavine::build_exif_ifd(read->tags, true);
  return 0;
}
