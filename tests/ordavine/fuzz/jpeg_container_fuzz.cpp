// Any bytes as a JPEG file in memory: reading, rebuilding with new tags and
// reading the result must end without a fault; a rebuilt file must read back
// the new title and keep everything from the start of scan on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "container_fuzz_tags.hpp"

#include "jpeg/jpeg_container.hpp"
#include "jpeg/jpeg_segments.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  ordavine::MemorySource source(file);
  auto read = ordavine::read_jpeg(source);
  if (!read) return 0;
  const ordavine::TagSet merged = ordavine::fuzz::with_new_tags(*read);
  const ordavine::TagSet given = ordavine::fuzz::new_tags();
  auto rebuilt = ordavine::rebuild_jpeg(file, {merged, given});
  if (!rebuilt) return 0;
  ordavine::MemorySource again(*rebuilt);
  auto reread = ordavine::read_jpeg(again);
  require(reread.has_value() && reread->xmp["Title"] == ordavine::fuzz::kTitle);
  // The scan and all that follows it is copied unchanged to the end of the new file.
  ordavine::MemorySource walk(file);
  (void)walk.skip(2);
  std::size_t scan = size;
  (void)ordavine::walk_jpeg_segments(walk, [](std::uint16_t) { return false; },
                                     [&](const ordavine::JpegStep& step) -> ordavine::Result<void> {
                                       if (step.segment.marker == ordavine::kMarkerSos) scan = step.start;
                                       return {};
                                     });
  require(scan < size);
  const std::size_t tail = size - scan;
  require(rebuilt->size() >= tail && std::equal(file.begin() + static_cast<std::ptrdiff_t>(scan), file.end(),
                                                rebuilt->end() - static_cast<std::ptrdiff_t>(tail)));
  return 0;
}
