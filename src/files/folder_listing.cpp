#include "files/folder_listing.hpp"

#include <cerrno>
#include <cstring>

#include "runtime/os_error.hpp"

namespace lexin {

std::expected<FolderListing, std::string> FolderListing::open(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::unexpected(os_error_text(errno));
    return FolderListing(folder, dir);
}

FolderListing::FolderListing(FolderListing&& other) noexcept
    : folder_(std::move(other.folder_)), dir_(other.dir_) {
    other.dir_ = nullptr;
}

FolderListing::~FolderListing() {
    if (dir_ != nullptr) ::closedir(dir_);
}

std::optional<std::string> FolderListing::next_name() {
    // readdir reports a failure by a null entry with errno set; the listing
    // cannot go on after it, so it ends there like the end of the folder.
    while (const dirent* entry = ::readdir(dir_)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        return std::string(entry->d_name);
    }
    return std::nullopt;
}

}  // namespace lexin
