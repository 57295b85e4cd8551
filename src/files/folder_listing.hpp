#pragma once

#include <dirent.h>

#include <expected>
#include <optional>
#include <string>

namespace lexin {

// An open listing of one folder's entries, in the order the system gives
// them. "." and ".." are not entries; an entry the system fails to read ends
// nothing, it is skipped.
class FolderListing {
public:
    // Opens `folder` for listing, or gives the system error text.
    static std::expected<FolderListing, std::string> open(const std::string& folder);

    FolderListing(FolderListing&& other) noexcept;
    FolderListing& operator=(FolderListing&&) = delete;
    ~FolderListing();

    const std::string& folder() const { return folder_; }

    // The next entry's name, or none at the end of the listing.
    std::optional<std::string> next_name();

private:
    FolderListing(std::string folder, DIR* dir) : folder_(std::move(folder)), dir_(dir) {}

    std::string folder_;
    DIR* dir_;
};

}  // namespace lexin
