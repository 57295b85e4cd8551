#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "files/folder_listing.hpp"

namespace lexin {

// The full paths of the supported pictures directly inside `folder` (JPEG and
// PNG by extension, regular files or links to them), in listing order; or the
// system error text when the folder cannot be listed.
std::expected<std::vector<std::string>, std::string> list_folder_entries(const std::string& folder);

// Advances `listing` to its next supported picture and gives its path, or
// none at the end of the listing.
std::optional<std::string> next_image_path(FolderListing& listing);

}  // namespace lexin
