#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_text.hpp"
#include "ordavine/tags.hpp"

namespace lexin {

// One picture's metadata as the page and the folder import see it: a flat
// object ("Title", "Description", "Keywords", "UserComment", "ImageWidth",
// ...). Empty when the picture could not be read. The only error is
// "Task join error: ..." for a read that ended abnormally.
std::expected<json::Json, std::string> read_metadata_from_file(const std::string& path);

// Writes the title, description, keywords and user comment (each only when
// not empty) over the picture's own metadata, always with the print
// resolution 350, through the package's side file.
std::expected<void, std::string> write_metadata_to_file(const std::string& path, const std::string& title,
                                                        const std::string& description,
                                                        const std::vector<std::string>& keywords,
                                                        const std::string& user_comment);

// The pure halves of the two operations, for tests.
json::Json image_tags_from(const ordavine::TagSet& tags, std::string_view path);
ordavine::TagSet tag_set_to_write(const std::string& title, const std::string& description,
                                  const std::vector<std::string>& keywords, const std::string& user_comment);

}  // namespace lexin
