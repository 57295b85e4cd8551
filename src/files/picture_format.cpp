#include "files/picture_format.hpp"

#include <string>

namespace lexin {

// ASCII lower-casing is enough: full Unicode lower-casing can only give
// "jpg", "jpeg" or "png" from text that was ASCII already, since no other
// character lower-cases to one of these letters.
std::optional<PictureFormat> picture_format_of_extension(std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "jpg" || lower == "jpeg") return PictureFormat::jpeg;
    if (lower == "png") return PictureFormat::png;
    return std::nullopt;
}

}  // namespace lexin
