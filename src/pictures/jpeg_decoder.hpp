#pragma once

#include <cstdio>
#include <expected>
#include <string>

#include "pictures/picture.hpp"
#include "runtime/working_memory.hpp"

namespace lexin {

// Decodes the JPEG read from `file`, first reducing by DCT scaling down to
// no less than the wanted size, then resampling to it. Reserves its working
// memory in `working_memory` (picture.hpp).
std::expected<Picture, std::string> decode_jpeg(std::FILE* file, TargetSizeFn target_size,
                                                runtime::WorkingMemory& working_memory);

}  // namespace lexin
