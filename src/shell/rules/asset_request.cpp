/*
 * Decides whether a request names a picture file that may be served, and gives its media type. The
 * disk is asked only after the method, the decoded path and the extension have passed.
 */
#include "shell/rules/asset_request.hpp"

#include <optional>
#include <sys/stat.h>

#include "ordavine/formats.hpp"
#include "shell/web_files/request_path.hpp"

namespace lexin::shell {

namespace {

std::optional<ordavine::ImageFormat> picture_format(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();  // ".jpg"
    // substr(1) would throw on an empty extension.
    if (extension.empty()) return std::nullopt;
    return ordavine::format_of_extension(std::string_view(extension).substr(1));
}

}  // namespace

std::expected<std::filesystem::path, std::string> asset_file_for(std::string_view method, std::string_view url_path) {
    if (method != "GET") return std::unexpected("asset: method not allowed: " + std::string(method));
    if (url_path.starts_with('/')) url_path.remove_prefix(1);
    std::string decoded = webfiles::percent_decode(url_path);
    // stat stops at a NUL: a name "/a", NUL, ".jpg" would pass the extension check while stat
    // looked at "/a".
    if (decoded.find('\0') != std::string::npos) return std::unexpected(std::string("asset: invalid path"));
    // "/%2Fhome%2Fa.jpg" already decodes to "/home/a.jpg"; an unencoded "/home/a.jpg" lost its
    // slash above and gets it back here, so the path is absolute either way.
    if (!decoded.starts_with('/')) decoded.insert(decoded.begin(), '/');
    std::filesystem::path file(decoded);
    if (!picture_format(file)) return std::unexpected("asset: not a picture: " + decoded);
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::unexpected("asset: not a regular file: " + decoded);
    return file;
}

std::string asset_media_type(const std::filesystem::path& file) {
    return std::string(ordavine::media_type_of(picture_format(file)));
}

}  // namespace lexin::shell
