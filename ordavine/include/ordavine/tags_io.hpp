#pragma once
// The package's two entry points. Both block on file input and output.
#include <string_view>

#include "ordavine/errors.hpp"
#include "ordavine/tags.hpp"

namespace ordavine {

// The metadata of a JPEG or PNG picture (chosen by the file's extension).
Result<TagSet> read_tags(std::string_view path);

// Lays `tags` over the picture's own metadata and replaces the picture with a
// rewritten copy, through replace_file (a side file of the write's own, so the
// picture is always one whole version; a link stays a link and the permission
// bits stay). On failure the picture is unchanged. Calls in this process on
// the same picture wait for each other.
Result<void> write_tags(std::string_view path, const TagSet& tags);

}  // namespace ordavine
