#pragma once
// The package's two entry points. Both block on file input and output.
#include <string_view>

#include "ordavine/errors.hpp"
#include "ordavine/tags.hpp"

namespace ordavine {

// The metadata of a JPEG or PNG picture (chosen by the file's extension).
Result<TagSet> read_tags(std::string_view path);

// Lays `tags` over the picture's own metadata and replaces the picture with a
// rewritten copy, through the side file "<name>.tmp_b" in its folder. On
// failure the picture is unchanged. Calls on pictures that share a side file
// wait for each other.
Result<void> write_tags(std::string_view path, const TagSet& tags);

}  // namespace ordavine
