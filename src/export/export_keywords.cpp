#include "export/export_keywords.hpp"

#include <optional>

namespace lexin {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

struct CodePoint {
    char32_t value;
    std::size_t length;  // in bytes
};

// The well-formed UTF-8 sequence that starts at `from`, if there is one.
// Only the White_Space test reads it, so surrogates need no special care:
// they never match.
std::optional<CodePoint> decode_at(std::string_view text, std::size_t from) {
    const auto lead = static_cast<unsigned char>(text[from]);
    const std::size_t length = lead < 0x80 ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || from + length > text.size()) return std::nullopt;
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = from + 1; i < from + length; ++i) {
        if (!is_continuation(text[i])) return std::nullopt;
        value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length]) return std::nullopt;  // an overlong form
    return CodePoint{value, length};
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        auto first = decode_at(text, 0);
        if (!first || !is_white_space(first->value)) break;
        text.remove_prefix(first->length);
    }
    while (!text.empty()) {
        // The last sequence starts at most three continuation bytes back.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && is_continuation(text[start])) --start;
        auto last = decode_at(text, start);
        if (!last || last->length != text.size() - start || !is_white_space(last->value)) break;
        text.remove_suffix(last->length);
    }
    return text;
}

std::vector<std::string> split_keywords(std::string_view joined) {
    std::vector<std::string> keywords;
    for (std::size_t from = 0;;) {
        const std::size_t comma = joined.find(',', from);
        keywords.emplace_back(trim_white_space(joined.substr(from, comma - from)));
        if (comma == std::string_view::npos) return keywords;
        from = comma + 1;
    }
}

}  // namespace lexin
