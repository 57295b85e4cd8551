#include "export/export_keywords.hpp"

#include "json/utf8.hpp"

namespace lexin {

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        auto first = utf8_code_point_at(text, 0);
        if (!first || !is_unicode_white_space(first->value)) break;
        text.remove_prefix(first->length);
    }
    while (!text.empty()) {
        // The last sequence starts at most three continuation bytes back.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        auto last = utf8_code_point_at(text, start);
        if (!last || last->length != text.size() - start || !is_unicode_white_space(last->value)) break;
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
