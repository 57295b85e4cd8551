/*
 * Serves page files out of the table embedded in the program. A request path is normalised, tried
 * under several names, decompressed, and given its type and headers. Files and script hashes are
 * both looked up under keys with a leading "/", which table_key supplies, so callers may pass
 * paths with or without it.
 */
#include "shell/web_files/web_files.hpp"

#include <algorithm>
#include <cstring>

#include "shell/web_files/brotli_block.hpp"
#include "shell/web_files/content_security_policy.hpp"
#include "shell/web_files/embedded_table.hpp"
#include "shell/web_files/media_type.hpp"
#include "shell/web_files/request_path.hpp"

namespace lexin::webfiles {

namespace {

std::string table_key(std::string_view path) {
    return path.starts_with('/') ? std::string(path) : std::string("/").append(path);
}

// Binary search, which relies on the table being sorted by path in byte order. The result points
// into the table; null means there is no such file.
const EmbeddedFile* find_file(const std::string& key) {
    const auto& files = embedded_files();
    auto it = std::lower_bound(files.begin(), files.end(), key,
                               [](const EmbeddedFile& file, const std::string& k) { return file.path < k; });
    // lower_bound gives the first path not less than the key, which may be a different file, so
    // equality is still checked.
    return it != files.end() && it->path == key ? &*it : nullptr;
}

}  // namespace

std::optional<std::string> asset_lookup(std::string_view path) {
    const EmbeddedFile* file = find_file(table_key(path));
    if (!file) return std::nullopt;
    auto decoded = brotli_decode(file->data, file->size);
    // Data that fails to decode is reported like a missing file, and the error text is dropped.
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

std::vector<std::string> csp_hashes(std::string_view path) {
    const auto& hashes = embedded_script_hashes();
    auto it = hashes.find(table_key(path));
    // A file without inline scripts has no entry and gets an empty list.
    return it == hashes.end() ? std::vector<std::string>{} : it->second;
}

std::string content_security_policy(std::string_view table_path) {
    return content_security_policy_with(csp_hashes(table_path));
}

std::vector<std::string> embedded_paths() {
    std::vector<std::string> paths;
    for (const EmbeddedFile& file : embedded_files()) paths.emplace_back(file.path);
    return paths;
}

WebResponse answer_page_request(std::string_view url_path, std::string_view page_origin) {
    const std::string path = requested_path(url_path);
    WebResponse response;
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(page_origin));
    // For "help" the order is "help", "help.html", "help/index.html", "index.html"; the first that
    // can be read wins.
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        std::optional<std::string> body = asset_lookup(candidate);
        if (!body) continue;
        // The type is worked out before the body is moved into the response, which would leave
        // nothing to sniff.
        response.media_type = media_type_for(path, *body);
        response.content_type = content_type_for(response.media_type);
        // The policy belongs to the file found, not the path asked for: "help" answered by
        // "help.html" needs the hashes of "help.html".
        if (candidate.ends_with(".html"))
            response.headers.emplace_back("Content-Security-Policy", content_security_policy(candidate));
        response.body = std::move(*body);
        return response;
    }
    // Reached only when the last candidate, index.html, could not be read either.
    response.status = 500;
    response.media_type = "text/plain";
    response.content_type = content_type_for(response.media_type);
    response.body = "asset not found: " + path;
    return response;
}

}  // namespace lexin::webfiles
