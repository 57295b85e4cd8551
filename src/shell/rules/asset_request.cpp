#include "shell/rules/asset_request.hpp"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

#include "shell/web_files/request_path.hpp"

namespace lexin::shell {

namespace {

std::string lower_extension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

std::expected<std::filesystem::path, std::string> asset_file_for(std::string_view method, std::string_view url_path) {
    if (method != "GET") return std::unexpected("asset: method not allowed: " + std::string(method));
    if (url_path.starts_with('/')) url_path.remove_prefix(1);
    std::string decoded = webfiles::percent_decode(url_path);
    if (decoded.find('\0') != std::string::npos) return std::unexpected(std::string("asset: invalid path"));
    if (!decoded.starts_with('/')) decoded.insert(decoded.begin(), '/');
    std::filesystem::path file(decoded);
    std::string extension = lower_extension(file);
    if (extension != ".jpg" && extension != ".jpeg" && extension != ".png")
        return std::unexpected("asset: not a picture: " + decoded);
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::unexpected("asset: not a regular file: " + decoded);
    return file;
}

std::string asset_media_type(const std::filesystem::path& file) {
    return lower_extension(file) == ".png" ? "image/png" : "image/jpeg";
}

}  // namespace lexin::shell
