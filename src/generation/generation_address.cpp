/*
 * Turns a service address and a mode's path into an https request address. The plain replacement
 * runs first, then the path is appended, and only the finished text has its scheme read, upgraded
 * and checked.
 */
#include "generation/generation_address.hpp"

#include <cctype>

namespace lexin {

namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(from, start)) != std::string_view::npos; start = found + from.size()) {
        out.append(text.substr(start, found - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

// The length of the URI scheme at the start of `text` (letters, then
// letters, digits, "+", "-", "."), when a ":" follows it; 0 otherwise.
std::size_t scheme_length(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
    std::size_t i = 1;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        ++i;
    // "host:8080/x" gives 4, so "host" reads as a scheme and the address is refused later.
    return i < text.size() && text[i] == ':' ? i : 0;
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

std::expected<std::string, std::string> generation_url(std::string_view service_address, std::string_view path) {
    std::string url = replace_all(service_address, "http://", "https://");
    url += path;
    const std::size_t length = scheme_length(url);
    const std::string scheme = lower_ascii(std::string_view(url).substr(0, length));
    if (scheme == "http" || scheme == "https") url.replace(0, length, "https");
    // The test includes "//", so "https:a" is refused as well.
    if (!url.starts_with("https://"))
        return std::unexpected("Refused generation service address (https only): " + url);
    return url;
}

}  // namespace lexin
