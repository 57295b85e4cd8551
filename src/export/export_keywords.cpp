/*
 * Splits stored keyword text at commas in one left-to-right pass.
 */
#include "export/export_keywords.hpp"

#include "ordavine/text.hpp"

namespace lexin {

std::vector<std::string> split_keywords_keeping_empty(std::string_view joined) {
    std::vector<std::string> keywords;
    for (std::size_t from = 0;;) {
        const std::size_t comma = joined.find(',', from);
        // On the last piece `comma` is npos; the count is then larger than the remaining text, and
        // substr stops at the end.
        keywords.emplace_back(ordavine::trim_white_space(joined.substr(from, comma - from)));
        if (comma == std::string_view::npos) return keywords;
        from = comma + 1;
    }
}

}  // namespace lexin
