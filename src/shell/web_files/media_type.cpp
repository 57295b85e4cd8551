/*
 * Works out a file's media type from its first bytes and, failing that, from the extension in the
 * requested path. Byte signatures are tried first, then the WebP layout, then HTML openers; an
 * empty result passes the choice on to the extension table. A separate step turns the media type
 * into the header value by adding the character set.
 */
#include "shell/web_files/media_type.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace lexin::webfiles {

namespace {

// substr stops at the end of the content, so content shorter than the signature compares unequal
// instead of being read past its end.
bool starts_with_bytes(std::string_view content, std::string_view magic) {
    return content.substr(0, magic.size()) == magic;
}

// Only `text` is converted to upper case, so `prefix` must be given in upper case or its letters
// never match.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The HTML signatures of the common MIME-sniffing rules: after leading white
// space, one of these openers followed by a blank or ">".
bool looks_like_html(std::string_view content) {
    static constexpr std::array<std::string_view, 17> openers{
        "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
        "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};
    std::size_t start = content.find_first_not_of(" \t\n\f\r");
    // Empty content or nothing but white space is not HTML.
    if (start == std::string_view::npos) return false;
    std::string_view text = content.substr(start);
    for (std::string_view opener : openers) {
        // An opener that ends the text has no following character to test, so it is passed over
        // and text[opener.size()] stays in range.
        if (!starts_with_ignoring_case(text, opener) || text.size() == opener.size()) continue;
        char next = text[opener.size()];
        // The following character keeps short openers from matching longer names: for "<body>",
        // "<B" is followed by "o" and fails, and the loop goes on to "<BODY", which is followed by
        // ">".
        if (next == ' ' || next == '>') return true;
    }
    return false;
}

// The type the content itself shows, or empty when it shows none.
std::string_view sniffed_type(std::string_view content) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> signatures{{
        {"GIF87a", "image/gif"},
        {"GIF89a", "image/gif"},
        {"\x89PNG\r\n\x1a\n", "image/png"},
        {"\xFF\xD8\xFF", "image/jpeg"},
        {"%PDF-", "application/pdf"},
        {"<?xml", "text/xml"},
    }};
    for (const auto& [magic, type] : signatures)
        if (starts_with_bytes(content, magic)) return type;
    // A WebP file has "RIFF" in bytes 0 to 3, a length in bytes 4 to 7 and "WEBP" in bytes 8 to
    // 11, hence the 12. The size test must come first, since substr(8, 4) throws on content
    // shorter than 8 bytes.
    if (content.size() >= 12 && starts_with_bytes(content, "RIFF") && content.substr(8, 4) == "WEBP")
        return "image/webp";
    if (looks_like_html(content)) return "text/html";
    return {};
}

// The comparison is exact, so "CSS" in capitals is unknown and gets the default.
std::string_view type_for_extension(std::string_view extension) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
        {"bin", "application/octet-stream"},
    }};
    for (const auto& [known, type] : types)
        if (known == extension) return type;
    return "text/html";
}

}  // namespace

std::string media_type_for(std::string_view requested_path, std::string_view content) {
    // An SVG picture often begins with "<?xml", which would be sniffed as text/xml, so its
    // extension decides instead.
    if (!requested_path.ends_with(".svg")) {
        std::string_view sniffed = sniffed_type(content);
        if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);
    }
    // Without a dot the whole path is looked up as an extension: "readme" is not in the table and
    // gives "text/html".
    std::size_t dot = requested_path.rfind('.');
    return std::string(type_for_extension(dot == std::string_view::npos ? requested_path
                                                                          : requested_path.substr(dot + 1)));
}

// Besides the text types, JSON gets the character set; "image/svg+xml", for one, passes unchanged.
std::string content_type_for(std::string_view media_type) {
    std::string type(media_type);
    if (media_type.starts_with("text/") || media_type == "application/json") type += "; charset=utf-8";
    return type;
}

}  // namespace lexin::webfiles
