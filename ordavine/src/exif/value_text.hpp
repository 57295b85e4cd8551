#pragma once
// How the reader turns one directory entry's value into text.
#include <optional>
#include <string>

#include "exif/ifd_tree.hpp"
#include "ordavine/errors.hpp"
#include "ordavine/tags.hpp"

namespace ordavine::exif {

// The entry's text, or nothing for a type the reader skips.
std::optional<std::string> value_text(const RawEntry& entry, bool big_endian);

// The byte order the block's TIFF header states (true for "MM"); InvalidExif
// "Data too short" or "Invalid TIFF header" when it states none.
Result<bool> header_byte_order(std::span<const std::uint8_t> block);

// What the reader enters for a tree read from IFD0: IFD0's entries, with the
// EXIF IFD's read where its pointer stands.
TagMap tree_tags(const IfdTree& tree, bool big_endian);

}  // namespace ordavine::exif
