/*
 * Filters, deduplicates and joins keyword lists; input that is not an array gives an empty list
 * instead of an error.
 */
#include "generation/keyword_list.hpp"

#include <string_view>
#include <unordered_set>

namespace lexin {

std::vector<std::string> text_elements(const json::Json& value) {
    std::vector<std::string> texts;
    if (!value.is_array()) return texts;
    for (const auto& element : value)
        if (element.is_string()) texts.push_back(element.get<std::string>());
    return texts;
}

json::Json dedupe_and_cap(const json::Json& keywords, std::size_t cap) {
    json::Json kept = json::Json::array();
    // The views point into the strings of `keywords`, which stay in place, and not into `kept`,
    // whose elements may move as it grows.
    std::unordered_set<std::string_view> seen;
    if (!keywords.is_array()) return kept;
    for (const auto& element : keywords) {
        // Tested before adding, so cap 0 keeps nothing. With cap 2, "a", "a", "b", "c" gives "a",
        // "b".
        if (kept.size() >= cap) break;
        if (!element.is_string()) continue;
        const auto& text = element.get_ref<const std::string&>();
        if (seen.insert(text).second) kept.push_back(text);
    }
    return kept;
}

std::string join_keywords(const std::vector<std::string>& keywords, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (i > 0) joined += separator;
        joined += keywords[i];
    }
    return joined;
}

}  // namespace lexin
