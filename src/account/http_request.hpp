#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_text.hpp"

namespace lexin::account {

// A request being built. A step that cannot be done turns the builder into an
// error, which later steps pass on unchanged and the send reports; nothing
// unchecked ever reaches the wire.
struct HttpRequest {
    std::string method;  // "GET", "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order added
    std::optional<std::string> body;
    std::optional<std::string> error;
};

// A header value as HTTP allows it: every byte a tab, or 32 and above but not
// 127 (bytes of 128 and above are accepted). The error names the first bad byte.
std::expected<void, std::string> check_header_value(std::string_view value);

// Starts a request; a URL that is not an absolute http(s) URL becomes the error.
HttpRequest start_request(std::string_view method, std::string_view url);

// Adds a header whose value is checked first; an invalid value becomes the error.
HttpRequest add_header(HttpRequest request, std::string_view name, std::string_view value);

// Content-Type "application/json", only when the request has no Content-Type yet.
HttpRequest add_json_content_type(HttpRequest request);

// Authorization with the caller's whole value ("Bearer " and the token).
HttpRequest add_authorization_header(HttpRequest request, std::string_view value);

// The compact JSON text of `body` (keys ascending) as the body, with the JSON content type.
HttpRequest set_json_body(HttpRequest request, const json::Json& body);

// Whether the request holds a header of that name (names compare without case).
bool has_header(const HttpRequest& request, std::string_view name);

}  // namespace lexin::account
