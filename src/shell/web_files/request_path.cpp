/*
 * Turns the path of a URL into a relative file path, decoding the escapes in a single pass before
 * the UTF-8 repair.
 */
#include "shell/web_files/request_path.hpp"

#include "ordavine/utf8.hpp"

namespace lexin::webfiles {

namespace {

// Gives -1 for a character that is no hex digit, so callers test for >= 0.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" at the end is decoded, "%4" is copied as it
        // is.
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a "/". Decoded characters are not scanned again, so
            // "%2541" becomes "%41".
            out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string requested_path(std::string_view url_path) {
    // The trailing slash goes before decoding and the leading one after it: "a%2F" becomes "a/",
    // while "%2Fa" becomes "a".
    if (!url_path.empty() && url_path.back() == '/') url_path.remove_suffix(1);
    std::string path = ordavine::decode_utf8_lossy(percent_decode(url_path));
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    return path.empty() ? std::string("index.html") : path;
}

}  // namespace lexin::webfiles
