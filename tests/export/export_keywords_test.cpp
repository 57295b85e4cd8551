#include "export/export_keywords.hpp"

#include <gtest/gtest.h>

namespace {

using Keywords = std::vector<std::string>;

TEST(ExportKeywords, SplitsAtEveryCommaAndTrimsUnicodeWhiteSpace) {
    const struct {
        std::string joined;
        Keywords expected;
    } cases[] = {
        {"cat, dog ,bird", {"cat", "dog", "bird"}},
        {"", {""}},
        {"a,,b", {"a", "", "b"}},
        {",", {"", ""}},
        {" \t\n\v\f\r a b \r\n", {"a b"}},
        {"\u3000猫\u3000,\u00A0dog\u00A0", {"猫", "dog"}},
        {"\u0085\u1680\u2000\u200A\u2028\u2029\u202F\u205Fx\u205F", {"x"}},
        // Not White_Space: zero width space, word joiner, byte-order mark.
        {"\u200Bx\u2060,\uFEFFy", {"\u200Bx\u2060", "\uFEFFy"}},
        // Broken UTF-8 is kept as text, and an overlong space is no space.
        {"\xC2 x \xE3\x80", {"\xC2 x \xE3\x80"}},
        {"\xC0\xA0x", {"\xC0\xA0x"}},
        {"  ,  ", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(lexin::split_keywords_keeping_empty(c.joined), c.expected) << c.joined;
}

}  // namespace
