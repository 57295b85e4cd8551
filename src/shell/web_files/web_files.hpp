#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexin::webfiles {

// The answer to one request for a page file.
struct WebResponse {
    int status = 200;          // 500 only when not even index.html exists
    std::string media_type;    // "text/html", "text/javascript", "image/gif", ...
    std::string content_type;  // the media type, with "; charset=utf-8" for text
    std::vector<std::pair<std::string, std::string>> headers;  // Access-Control-Allow-Origin, and
                                                               // Content-Security-Policy for HTML files
    std::string body;          // decoded afresh for every request
};

// Answers a request of the page protocol. `url_path` is the URL's path as it
// arrived (still percent-encoded, without query or fragment); `page_origin`
// is the origin the page is served from ("app://localhost"). Every path gets
// a file: the path itself, with ".html", with "/index.html", else index.html.
WebResponse answer_page_request(std::string_view url_path, std::string_view page_origin);

// The decoded bytes of the file at `path` ("/" added in front when missing).
std::optional<std::string> asset_lookup(std::string_view path);

// The script hashes a file's policy lists: the shell's own (none, since the
// shell injects no inline script element), then the file's inline scripts.
std::vector<std::string> csp_hashes(std::string_view path);

// The Content-Security-Policy sent with the file at `table_path`.
std::string content_security_policy(std::string_view table_path);

// Every embedded path, sorted.
std::vector<std::string> embedded_paths();

}  // namespace lexin::webfiles
