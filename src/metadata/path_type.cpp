/*
 * Tells a picture's type from its file name alone, without opening the file.
 */
#include "metadata/path_type.hpp"

#include "ordavine/text.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/path_text.hpp"

namespace lexin {

PathType type_of_path(std::string_view path) {
    const auto name = file_name(path);
    const auto extension = name ? file_extension(*name) : std::nullopt;
    // A missing extension and one that is not UTF-8 are treated alike, so the calls below get
    // valid text; "a.jpg" gives "JPG".
    if (!extension || !ordavine::is_valid_utf8(*extension)) return {"UNKNOWN", std::nullopt};
    return {ordavine::upper_case(*extension), ordavine::format_of_extension(*extension)};
}

}  // namespace lexin
