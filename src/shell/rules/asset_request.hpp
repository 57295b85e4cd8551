#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace lexin::shell {

// The picture file an asset request names. The URL's path is the file path
// percent-encoded as one component ("/%2Fhome%2Fa.jpg"). Only GET requests
// for regular .jpg, .jpeg and .png files are served; anything else gives the
// refusal text.
std::expected<std::filesystem::path, std::string> asset_file_for(std::string_view method,
                                                                 std::string_view url_path);

// "image/jpeg" or "image/png" by the file's extension.
std::string asset_media_type(const std::filesystem::path& file);

}  // namespace lexin::shell
