#include "services/folder_scan.hpp"

#include <sys/stat.h>

#include "utils/path_text.hpp"
#include "utils/utf8.hpp"

namespace lexin {

namespace {

bool is_regular_file(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Compares ASCII-lower-cased: full Unicode lower-casing of an extension can
// only give "jpg", "jpeg" or "png" when it was ASCII already, since no other
// character lower-cases to one of these letters.
bool is_picture_extension(std::string_view extension) {
    if (!is_valid_utf8(extension)) return false;
    std::string lower(extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "jpg" || lower == "jpeg" || lower == "png";
}

}  // namespace

std::optional<std::string> next_image_path(FolderListing& listing) {
    while (auto name = listing.next_name()) {
        std::string path = join_path(listing.folder(), *name);
        if (!is_regular_file(path)) continue;
        const auto extension = file_extension(*name);
        if (!extension || !is_picture_extension(*extension)) continue;
        if (!is_valid_utf8(path)) continue;
        return path;
    }
    return std::nullopt;
}

std::expected<std::vector<std::string>, std::string> list_folder_entries(const std::string& folder) {
    auto listing = FolderListing::open(folder);
    if (!listing) return std::unexpected(listing.error());
    std::vector<std::string> paths;
    while (auto path = next_image_path(*listing)) paths.push_back(std::move(*path));
    return paths;
}

}  // namespace lexin
