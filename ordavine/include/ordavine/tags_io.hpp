#pragma once
// The package's two entry points. Both block on file input and output.
#include <cstdint>
#include <span>
#include <string_view>

#include "ordavine/errors.hpp"
#include "ordavine/formats.hpp"
#include "ordavine/tags.hpp"

namespace ordavine {

// The metadata of a JPEG or PNG picture (chosen by the file's extension).
Result<TagSet> read_tags(std::string_view path);

// The EXIF entries of a JPEG or PNG picture, as read_tags gives them, read
// from the segments and chunks that can hold an EXIF block alone: a PNG's
// other texts, however large, are passed over unread.
Result<TagMap> read_exif_tags(std::string_view path);

// The metadata of a picture already read into memory, read as a file of
// `format` is.
Result<TagSet> read_tags(std::span<const std::uint8_t> bytes, ImageFormat format);

// Lays `tags` over the picture's own metadata and replaces the picture with a
// rewritten copy, through replace_file (a side file of the write's own, so the
// picture is always one whole version; a link stays a link and the permission
// bits stay). On failure the picture is unchanged. Calls in this process on
// the same picture wait for each other.
Result<void> write_tags(std::string_view path, const TagSet& tags);

}  // namespace ordavine
