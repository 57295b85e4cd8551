#pragma once

#include <cstdio>
#include <expected>
#include <string>

#include "pictures/picture.hpp"
#include "runtime/working_memory.hpp"

namespace lexin {

// Decodes a PNG of any colour type and bit depth (interlaced too) to 8-bit
// grey or RGB at the wanted size, reading `file` as it goes. Only the chunks
// that make the pixels are read; text and other extras are skipped.
// Reserves its working memory in `working_memory` (picture.hpp).
std::expected<Picture, std::string> decode_png(std::FILE* file, TargetSizeFn target_size,
                                               runtime::WorkingMemory& working_memory);

}  // namespace lexin
