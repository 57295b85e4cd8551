/*
 * Builds an HTTP request in steps that each take the request by value and return it, so that calls
 * can be nested. start_request comes first and checks the URL; headers then pass through
 * add_header, which checks name and value before storing them. The first error stays, because
 * later steps return early once it is set.
 */
#include "account/http_request.hpp"

#include <algorithm>
#include <cctype>

namespace lexin::account {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    // tolower is undefined for negative values other than EOF, hence the unsigned char parameters.
    // Texts of different lengths are never equal.
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool is_token_char(unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// An absolute http or https URL with a host and no blanks or control bytes.
bool is_plain_url(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("https://")) rest = url.substr(8);
    else if (url.starts_with("http://")) rest = url.substr(7);
    else return false;
    if (rest.empty() || rest.front() == '/' || rest.front() == ':') return false;
    return std::ranges::all_of(url, [](unsigned char c) { return c > 32 && c != 127; });
}

}  // namespace

std::expected<void, std::string> check_header_value(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        // Carriage return and line feed fail this test, so a value cannot end its line and start
        // another header. A line feed right after one letter is reported as byte 10 at position 1,
        // counted from zero.
        if (byte == '\t' || (byte >= 32 && byte != 127)) continue;
        return std::unexpected("invalid HTTP header value: byte " + std::to_string(byte) + " at position " +
                               std::to_string(i));
    }
    return {};
}

HttpRequest start_request(std::string_view method, std::string_view url) {
    HttpRequest request{std::string(method), std::string(url), {}, std::nullopt, std::nullopt};
    if (!is_plain_url(url)) request.error = "relative URL without a base or unsupported URL";
    return request;
}

HttpRequest add_header(HttpRequest request, std::string_view name, std::string_view value) {
    if (request.error) return request;
    if (name.empty() || !std::ranges::all_of(name, is_token_char)) {
        request.error = "invalid HTTP header name";
    } else if (auto valid = check_header_value(value); !valid) {
        request.error = valid.error();
    } else {
        // A name already present is not replaced; the new pair goes after it as a second entry.
        request.headers.emplace_back(name, value);
    }
    return request;
}

HttpRequest add_json_content_type(HttpRequest request) {
    if (request.error || has_header(request, "Content-Type")) return request;
    return add_header(std::move(request), "Content-Type", "application/json");
}

HttpRequest add_authorization_header(HttpRequest request, std::string_view value) {
    return add_header(std::move(request), "Authorization", value);
}

HttpRequest set_json_body(HttpRequest request, const json::Json& body) {
    if (request.error) return request;
    // Replaces an earlier body, while a Content-Type set before this call is kept.
    request.body = json::to_text(body);
    return add_json_content_type(std::move(request));
}

bool has_header(const HttpRequest& request, std::string_view name) {
    return std::ranges::any_of(request.headers, [&](const auto& header) { return same_name(header.first, name); });
}

}  // namespace lexin::account
