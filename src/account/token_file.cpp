#include "account/token_file.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "ordavine/utf8.hpp"
#include "runtime/os_error.hpp"
#include "runtime/read_file.hpp"
#include "settings/data_dir.hpp"

namespace lexin::account {

constexpr std::string_view build_key_phrase = LEXIN_TOKEN_KEY_PHRASE;
static_assert(build_key_phrase.size() == 41, "the token key phrase has 41 characters");
const std::string_view token_key_phrase = build_key_phrase;

namespace {

// Far more than any token the account service hands out.
constexpr std::size_t token_file_limit = 1 << 20;

// Makes the missing folders 0700 and takes group and other access away from
// the token's own folder when it is a folder of this user: a link to a folder
// is followed, so a data folder that is a link is kept as private as a real one.
std::expected<void, std::string> prepare_private_folder(const std::filesystem::path& folder) {
    std::filesystem::path made;
    for (const auto& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected("Failed to create directory: " + os_error_text(errno));
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return std::unexpected("Failed to create directory: " + os_error_text(errno));
    if (S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0 &&
        ::chmod(folder.c_str(), status.st_mode & 0700) != 0)
        return std::unexpected("Failed to create directory: " + os_error_text(errno));
    return {};
}

}  // namespace

std::string scramble_token(std::string_view bytes, std::string_view phrase) {
    std::string out(bytes);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ phrase[i % phrase.size()]);
    return out;
}

std::expected<std::optional<std::string>, std::string> read_token_file(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    const auto bytes = read_file(path, token_file_limit, FinalLink::refuse);
    if (!bytes)
        return std::unexpected((bytes.error().at_open ? "Failed to open file: " : "Failed to read token: ") +
                               bytes.error().text);
    std::string token = scramble_token(*bytes);
    if (!ordavine::is_valid_utf8(token)) return std::unexpected(std::string("Failed to read token: not a UTF-8 token"));
    return token;
}

std::expected<void, std::string> write_token_file(const std::filesystem::path& path, std::string_view token) {
    if (path.has_parent_path()) {
        if (auto folder = prepare_private_folder(path.parent_path()); !folder) return folder;
    }
    // A secret is never written through a link, even one placed there while
    // it is written: whatever file a link names stays as it is. A FIFO or the
    // like in its place would refuse every sign-in until found by hand.
    if (auto written = replace_data_file(path, scramble_token(token), "Token file"); !written)
        return std::unexpected("Failed to write token: " + written.error());
    return {};
}

std::expected<void, std::string> remove_token_file(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return {};
    if (::unlink(path.c_str()) != 0) return std::unexpected(os_error_text(errno));
    return {};
}

}  // namespace lexin::account
