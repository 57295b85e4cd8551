/*
 * Clears away leftover picture copies by their name suffix, either the one beside a given picture
 * or those in a whole folder. Both functions unlink by path without looking at content, and report
 * through the same outcome type.
 */
#include "files/temp_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "files/folder_listing.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/os_error.hpp"
#include "runtime/path_text.hpp"

namespace lexin {

namespace {

constexpr std::string_view temp_suffix = "_exiftool_temp";

}  // namespace

std::expected<TempFileOutcome, std::string> delete_temp_file_of(const std::string& picture_path) {
    const std::string target = std::string(picture_path).append(temp_suffix);
    struct stat status {};
    // A stat failure of whatever cause gives this outcome, not an error.
    if (::stat(target.c_str(), &status) != 0) return TempFileOutcome{false, "文件不存在"};
    if (::unlink(target.c_str()) != 0) return std::unexpected(os_error_text(errno));
    return TempFileOutcome{true, "文件删除成功"};
}

std::expected<TempFileOutcome, std::string> delete_temp_files_in(const std::string& folder) {
    auto listing = FolderListing::open(folder);
    if (!listing) return std::unexpected(listing.error());
    std::int32_t removed = 0;
    while (auto name = listing->next_name()) {
        // Validity is tested on the bare name here, not on the joined path.
        if (!ordavine::is_valid_utf8(*name) || !name->ends_with(temp_suffix)) continue;
        // Entries are not told apart by type: a folder so named fails to go and is not counted.
        if (::unlink(join_path(folder, *name).c_str()) == 0) ++removed;
    }
    // Success means the folder was listed; with nothing removed the message simply counts 0.
    return TempFileOutcome{true, "成功删除 " + std::to_string(removed) + " 个临时文件"};
}

}  // namespace lexin
