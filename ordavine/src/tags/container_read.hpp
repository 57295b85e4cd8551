#pragma once
// The container reading that read_tags and write_tags share.
#include "ordavine/formats.hpp"
#include "ordavine/tags.hpp"
#include "tags/byte_source.hpp"

namespace ordavine {

// The picture's tag set, read from its first byte as JPEG or as PNG.
Result<TagSet> read_container(ImageFormat format, ByteSource& file);

}  // namespace ordavine
