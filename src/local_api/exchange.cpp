/*
 * Looks up and sets headers in the flat name and value lists of requests and replies, scanning in
 * order and ignoring ASCII letter case.
 */
#include "local_api/exchange.hpp"

#include <algorithm>

#include "local_api/header_text.hpp"

namespace lexin::local_api {

std::size_t Request::header_count(std::string_view name) const {
    return static_cast<std::size_t>(std::ranges::count_if(
        headers, [&](const auto& header) { return equals_ignoring_ascii_case(header.first, name); }));
}

std::string Request::header(std::string_view name, std::size_t index) const {
    // The index drops only on a name match, because && tests the name first: with index 1, the
    // first match lowers it to 0 and the second is returned.
    for (const auto& [key, value] : headers)
        if (equals_ignoring_ascii_case(key, name) && index-- == 0) return value;
    return {};
}

void Reply::set_header(std::string_view name, std::string value) {
    const auto same = std::ranges::find_if(
        headers, [&](const auto& header) { return equals_ignoring_ascii_case(header.first, name); });
    if (same != headers.end()) {
        // Only the value changes; the entry keeps its place and its name's spelling.
        same->second = std::move(value);
        return;
    }
    headers.emplace_back(name, std::move(value));
}

void Reply::set_content(std::string text, std::string content_type) {
    body = std::move(text);
    set_header("Content-Type", std::move(content_type));
}

}  // namespace lexin::local_api
