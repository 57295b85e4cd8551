/*
 * Decides by one case-sensitive pattern whether a URL may be opened.
 */
#include "shell/rules/url_opener.hpp"

#include <regex>
#include <string>

namespace lexin::shell {

bool url_opener_allows(std::string_view url) {
    // After the prefix come a word character and one more character: "tel:12" matches, "tel:1" and
    // "tel:+12" do not.
    static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    const std::string text(url);
    return std::regex_search(text, pattern, std::regex_constants::match_continuous);
}

}  // namespace lexin::shell
