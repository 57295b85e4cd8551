/*
 * Checks how a generation service's JSON answer is put into the form the program keeps. The
 * helpers for keywords, titles and categories are tested alone where they can be called directly,
 * then through the normal adjustment, which edits the answer in place. Order matters there:
 * keywords are cleaned before key keywords are picked, and the title is lengthened before it is
 * copied to the chosen language's target. The last test covers the modes with rules of their own.
 */
#include "generation/answer_adjustment.hpp"

#include <gtest/gtest.h>

#include <string>

#include "generation/agency_categories.hpp"
#include "generation/keyword_list.hpp"

using lexin::json::Json;

namespace {

// Builds distinct texts from a running number, so numbered("k", 3) is k0, k1, k2. A longer list
// starts with the shorter one, which is why a capped list can be compared with a smaller call.
Json numbered(const std::string& prefix, int count) {
    Json texts = Json::array();
    for (int i = 0; i < count; ++i) texts.push_back(prefix + std::to_string(i));
    return texts;
}

// Takes the answer by value, so a test can adjust the same source several times without one case
// affecting the next.
Json adjusted(Json answer, int enorcn = 0, int method = 0) {
    lexin::apply_normal_adjustment(answer, enorcn, method);
    return answer;
}

TEST(DedupeAndCap, KeepsFirstOccurrencesInOrderUpToTheCap) {
    // The cap counts the texts kept, not those read: with a cap of 2, a, a, a, b, c still reaches
    // b. Texts are compared without trimming or folding case, so "Sea", "sea" and " sea" are three
    // keywords.
    const struct {
        const char* name;
        Json keywords;
        std::size_t cap;
        Json expected;
    } cases[] = {
        {"duplicates keep their first place", {"a", "b", "a", "c", "b"}, 30, {"a", "b", "c"}},
        {"non-texts are dropped", {5, "a", nullptr, Json::array({"x"}), "b"}, 30, {"a", "b"}},
        {"an empty text is a text", {"", "a", ""}, 30, {"", "a"}},
        {"equal only byte for byte", {"Sea", "sea", " sea"}, 30, {"Sea", "sea", " sea"}},
        {"duplicates do not use up the cap", {"a", "a", "a", "b", "c"}, 2, {"a", "b"}},
        {"forty texts capped at thirty", numbered("k", 40), 30, numbered("k", 30)},
        {"forty-nine texts all kept", numbered("k", 49), 49, numbered("k", 49)},
        {"fifty texts capped at forty-nine", numbered("k", 50), 49, numbered("k", 49)},
        {"not an array gives an empty list", "a", 30, Json::array()},
    };
    for (const auto& c : cases) EXPECT_EQ(lexin::dedupe_and_cap(c.keywords, c.cap), c.expected) << c.name;
}

TEST(KeyKeywords, MatchNeedsOneSharedText) {
    // Both members must be arrays and share a text. The number 1 in both lists is no match, and
    // neither is a bare text equal to a keyword.
    const struct {
        const char* name;
        Json answer;
        bool match;
    } cases[] = {
        {"shared text", {{"keykeywords_cn", {"海"}}, {"keywords_cn", {"天", "海"}}}, true},
        {"no shared text", {{"keykeywords_cn", {"山"}}, {"keywords_cn", {"天", "海"}}}, false},
        {"shared only as a number", {{"keykeywords_cn", {1}}, {"keywords_cn", {1}}}, false},
        {"empty key list", {{"keykeywords_cn", Json::array()}, {"keywords_cn", {"天"}}}, false},
        {"key keywords a text", {{"keykeywords_cn", "天"}, {"keywords_cn", {"天"}}}, false},
        {"no keywords_cn", {{"keykeywords_cn", {"天"}}}, false},
        {"nothing", Json::object(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(lexin::key_keywords_match(c.answer), c.match) << c.name;
}

TEST(KeyKeywords, PickedFromTheAdjustedKeywordsWhenTheServiceOnesDoNotFit) {
    // One shared text keeps the service's whole list, including "x", which is not a keyword.
    // Otherwise the first two cleaned keywords are taken: 天, 天, 海, 云 loses its duplicate first and
    // gives 天 and 海, where the raw list would give 天 twice.
    const struct {
        const char* name;
        Json answer;
        Json key_keywords;  // null: no member expected
    } cases[] = {
        {"kept when shared", {{"keykeywords_cn", {"海", "x"}}, {"keywords_cn", {"天", "海"}}}, {"海", "x"}},
        {"first two when none shared", {{"keykeywords_cn", {"山"}}, {"keywords_cn", {"天", "天", "海", "云"}}},
         {"天", "海"}},
        {"first two when missing", {{"keywords_cn", {"天", "海", "云"}}}, {"天", "海"}},
        {"one keyword gives one", {{"keywords_cn", {"天"}}}, {"天"}},
        {"no keywords give an empty list", {{"keywords_cn", Json::array()}}, Json::array()},
        {"left alone without a keywords_cn array", {{"keykeywords_cn", "山"}, {"keywords_cn", "天"}}, "山"},
        {"absent stays absent", Json::object(), nullptr},
    };
    for (const auto& c : cases) {
        const Json got = adjusted(c.answer);
        EXPECT_EQ(got.value("keykeywords_cn", Json()), c.key_keywords) << c.name;
    }
}

TEST(ShortTitle, FewerThanFiveWordsGetTheSuffix) {
    // Words are runs between Unicode white space, so the ideographic and no-break spaces separate
    // them and hyphens do not. "Red apple on table" has four words and gets the suffix, which
    // brings its own leading space; nothing is trimmed, so a title ending in two spaces has three
    // before "Very". The stray bytes standing alone make a fifth word, but attached to "Red" they
    // leave four.
    const struct {
        Json title;  // null: no title_en member
        bool long_enough;
        Json adjusted_title;
    } cases[] = {
        {"Red apple on a table", true, "Red apple on a table"},
        {"Red apple on table", false, "Red apple on table Very good content."},
        {"", false, " Very good content."},
        {"  Red apple on table  ", false, "  Red apple on table   Very good content."},
        {"Red\u3000apple\u3000on\u3000a\u3000table", true, "Red\u3000apple\u3000on\u3000a\u3000table"},
        {"Red\u00A0apple\u2003on\u205Fa\ttable", true, "Red\u00A0apple\u2003on\u205Fa\ttable"},
        {"Red-apple-on-a-table", false, "Red-apple-on-a-table Very good content."},
        {"红色 苹果 在 一张 桌子", true, "红色 苹果 在 一张 桌子"},
        // Bytes that are no character still belong to the word around them.
        {"Red\xED\xA0\x80 apple on table", false, "Red\xED\xA0\x80 apple on table Very good content."},
        {"Red \xED\xA0\x80 apple on table", true, "Red \xED\xA0\x80 apple on table"},
        {"Red \xFF apple on table", true, "Red \xFF apple on table"},
        {5, false, 5},
        {nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        Json answer = Json::object();
        if (!c.title.is_null()) answer["title_en"] = c.title;
        // A false answer here does not by itself mean a suffix: the number 5 and a missing title
        // are not long enough either, yet the adjustment leaves them as they are.
        EXPECT_EQ(lexin::title_is_long_enough(answer), c.long_enough) << c.title;
        const Json got = adjusted(answer);
        EXPECT_EQ(got.value("title_en", Json()), c.adjusted_title) << c.title;
    }
}

TEST(Categories, UnknownValuesFallBack) {
    // The first category needs exactly two entries, of which one known text is enough, so 自然 with
    // 5 is kept whole while three known names are replaced. The other two must match a known name
    // exactly: a trailing space in "Food " or a small letter in "abstract" leads to the fallback.
    const struct {
        const char* member;
        Json given;  // null: member missing
        Json expected;
    } cases[] = {
        {"zovirud_category", Json::array({"自然", 5}), Json::array({"自然", 5})},
        {"zovirud_category", Json::array({5, "其它"}), Json::array({5, "其它"})},
        {"zovirud_category", Json::array({"Nature", "Food"}), Json::array({"背景", "其它"})},
        {"zovirud_category", Json::array({"自然"}), Json::array({"背景", "其它"})},
        {"zovirud_category", Json::array({"自然", "建筑", "节日"}), Json::array({"背景", "其它"})},
        {"zovirud_category", "自然", Json::array({"背景", "其它"})},
        {"zovirud_category", nullptr, Json::array({"背景", "其它"})},
        {"adobe_category", "Food", "Food"},
        {"adobe_category", "graphic resources", "Graphic Resources"},
        {"adobe_category", "Food ", "Graphic Resources"},
        {"adobe_category", 3, "Graphic Resources"},
        {"adobe_category", nullptr, "Graphic Resources"},
        {"shutterstock_category", "Food and Drink", "Food and Drink"},
        {"shutterstock_category", "Abstract", "Abstract"},
        {"shutterstock_category", "abstract", "Backgrounds/Textures"},
        {"shutterstock_category", nullptr, "Backgrounds/Textures"},
    };
    for (const auto& c : cases) {
        Json answer = Json::object();
        if (!c.given.is_null()) answer[c.member] = c.given;
        lexin::normalize_categories(answer);
        EXPECT_EQ(answer[c.member], c.expected) << c.member << " " << c.given;
        // The answer held at most one of the three members before, so the other two must have been
        // filled in as well.
        EXPECT_TRUE(answer.contains("zovirud_category") && answer.contains("adobe_category") &&
                    answer.contains("shutterstock_category"));
    }
}

TEST(LanguageChoice, CopiesTheWantedLanguage) {
    // The English title has five words, so no suffix gets in the way of the comparison. The
    // service's own enorcn of 7 must give way to the one passed in.
    const Json service = {{"title_en", "Red apple on a table"}, {"title_cn", "桌上的红苹果"},
                          {"description_en", "An apple."}, {"description_cn", "一个苹果。"},
                          {"keywords_en", {"apple", "red"}}, {"keywords_cn", {"苹果", "红色"}},
                          {"enorcn", 7}};
    // Only 1 chooses Chinese here; 2 gives English just as 0 does.
    const struct {
        int enorcn;
        Json title, description, keywords;
    } cases[] = {
        {1, "桌上的红苹果", "一个苹果。", {"苹果", "红色"}},
        {0, "Red apple on a table", "An apple.", {"apple", "red"}},
        {2, "Red apple on a table", "An apple.", {"apple", "red"}},
    };
    for (const auto& c : cases) {
        const Json got = adjusted(service, c.enorcn, 3);
        EXPECT_EQ(got["enorcn"], c.enorcn);
        EXPECT_EQ(got["method"], 3);
        EXPECT_EQ(got["title"], c.title);
        EXPECT_EQ(got["description"], c.description);
        EXPECT_EQ(got["keywords"], c.keywords);
    }
}

TEST(LanguageChoice, MissingSourcesLeaveTheTargetsAsSent) {
    // There is no title_cn, and keywords_cn is a text where a list is needed, so neither target is
    // created. The unusable source itself stays unchanged.
    const Json chinese_without_sources = adjusted({{"title_en", "A b c d e"}, {"keywords_cn", "天"}}, 1);
    EXPECT_FALSE(chinese_without_sources.contains("title"));
    EXPECT_FALSE(chinese_without_sources.contains("keywords"));
    EXPECT_EQ(chinese_without_sources["keywords_cn"], "天");

    // A title_cn that is not a text is not copied, so a title already in the answer is kept and
    // not overwritten or cleared.
    const Json service_title = adjusted({{"title", "kept"}, {"title_cn", 5}}, 1);
    EXPECT_EQ(service_title["title"], "kept");

    // The suffix is added to title_en before the copy. In the other order the title would still be
    // "Red apple".
    const Json lengthened = adjusted({{"title_en", "Red apple"}}, 0);
    EXPECT_EQ(lengthened["title"], "Red apple Very good content.");
}

TEST(NormalAdjustment, WholeAnswerByteForByte) {
    // Mixes the rules in one answer: a duplicate and a number among the keywords, a two-word
    // title, a missing category, no key keywords and a member the adjustment does not know. The
    // enorcn of 1 in it is overruled by the 0 passed below.
    Json answer = Json::parse(R"({"enorcn":1,"keywords_cn":["天","海","天",3],"keywords_en":["sky","sea","sky"],
        "title_en":"Blue sky","title_cn":"蓝天","description_en":"Sky.","description_cn":"天空。",
        "zovirud_category":["自然","x"],"adobe_category":"Travel","extra":{"kept":true}})");
    lexin::apply_normal_adjustment(answer, 0, 0);
    // Comparing the text also catches added or lost members and fixes their order by name. The
    // title is lengthened in both title_en and title, the unknown member passes through, and the
    // Chinese fields remain although English was chosen.
    EXPECT_EQ(lexin::json::to_text(answer),
              R"({"adobe_category":"Travel","description":"Sky.","description_cn":"天空。","description_en":"Sky.",)"
              R"("enorcn":0,"extra":{"kept":true},"keykeywords_cn":["天","海"],"keywords":["sky","sea"],)"
              R"("keywords_cn":["天","海"],"keywords_en":["sky","sea"],"method":0,)"
              R"("shutterstock_category":"Backgrounds/Textures","title":"Blue sky Very good content.",)"
              R"("title_cn":"蓝天","title_en":"Blue sky Very good content.","zovirud_category":["自然","x"]})");
}

TEST(ModeAdjustment, GettyCapsKeywordsAndPromptSetsFlags) {
    const Json sixty = numbered("k", 60);
    Json getty = {{"keywords", sixty}, {"title", "T"}};
    // The mode is dereferenced without a check, so the number given to generation_mode has to be
    // one that exists. This mode cuts sixty keywords to 49 and adds no enorcn.
    lexin::adjust_answer(*lexin::generation_mode(1), getty, 1);
    EXPECT_EQ(getty["keywords"], numbered("k", 49));
    EXPECT_EQ(getty["method"], 1);
    EXPECT_FALSE(getty.contains("enorcn"));

    Json enhanced = {{"keywords", sixty}};
    lexin::adjust_answer(*lexin::generation_mode(4), enhanced, 0);
    // The cap is 50 here, one more than for mode 1, so the two must not be merged into one limit.
    EXPECT_EQ(enhanced["keywords"], numbered("k", 50));
    EXPECT_EQ(enhanced["method"], 4);

    // The keywords member is a bare text to show that this mode does not touch it. The 1 passed
    // last does not turn up as enorcn, which is 0 in the result along with the other fixed flags.
    Json prompt = {{"prompt1", "a cat"}, {"keywords", "left"}};
    lexin::adjust_answer(*lexin::generation_mode(2), prompt, 1);
    EXPECT_EQ(lexin::json::to_text(prompt),
              R"({"enorcn":0,"isdone":1,"isgetty":0,"iskeywords":0,"keywords":"left","method":2,"prompt1":"a cat"})");
}

}  // namespace
