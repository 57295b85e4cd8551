#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app_handle/app_handle.hpp"
#include "json/json_text.hpp"

namespace lexin {

// How the import reads one picture's metadata: read_metadata_from_file, or a
// stand-in in tests.
using MetadataReader = std::function<std::expected<json::Json, std::string>(const std::string&)>;

// Empties the library and imports `paths` with `read`, at most 20 at a time,
// with a progress event per picture and a completion event at the end; the
// answer of get_iptc.
std::expected<json::Json, std::string> import_folder(AppHandle& app, const std::vector<std::string>& paths,
                                                     const MetadataReader& read);

}  // namespace lexin
