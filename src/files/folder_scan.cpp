/*
 * Narrows a folder listing to usable pictures: next_image_path pulls names until one passes its
 * tests, and list_folder_entries calls it until nothing is left. The position lives in the
 * listing, so a caller can stop and go on later.
 */
#include "files/folder_scan.hpp"

#include <sys/stat.h>

#include "ordavine/formats.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/path_text.hpp"

namespace lexin {

namespace {

bool is_regular_file(const std::string& path) {
    struct stat status {};
    // A file that vanished after being listed fails the stat and is skipped.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::optional<std::string> next_image_path(FolderListing& listing) {
    while (auto name = listing.next_name()) {
        std::string path = join_path(listing.folder(), *name);
        if (!is_regular_file(path)) continue;
        const auto extension = file_extension(*name);
        // An extension that is not UTF-8 names no format.
        if (!extension || !ordavine::format_of_extension(*extension)) continue;
        // The joined path is tested, so a folder name that is not UTF-8 rules out its entries too.
        if (!ordavine::is_valid_utf8(path)) continue;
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
