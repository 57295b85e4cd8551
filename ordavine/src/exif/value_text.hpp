#pragma once
// How the reader turns one directory entry's value into text.
#include <optional>
#include <string>

#include "exif/ifd_tree.hpp"

namespace ordavine::exif {

// The entry's text, or nothing for a type the reader skips.
std::optional<std::string> value_text(const RawEntry& entry, bool big_endian);

}  // namespace ordavine::exif
