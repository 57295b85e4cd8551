// Any bytes as a PNG file in memory: reading, rewriting with new tags and
// reading the result must end without a fault; a rewritten file must read
// back the new title.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "container_fuzz_tags.hpp"

#include "png/png_container.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  ordavine::MemorySource source(file);
  auto read = ordavine::read_png(source);
  if (!read) return 0;
  const ordavine::TagSet merged = ordavine::fuzz::with_new_tags(*read);
  const ordavine::TagSet given = ordavine::fuzz::new_tags();
  auto rewritten = ordavine::rewrite_png(file, {merged, given});
  if (!rewritten) return 0;
  ordavine::MemorySource result(*rewritten);
  auto reread = ordavine::read_png(result);
  if (!reread.has_value() || reread->xmp["Title"] != ordavine::fuzz::kTitle) std::abort();
  return 0;
}
