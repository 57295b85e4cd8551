/*
 * Checks plan_save, which turns a method number and a service result into the record, its text,
 * the row update and the chosen title, description and keywords. The tests feed it whole, empty,
 * dirty and partial results and compare these outputs with each other and with fixed texts.
 * Methods fall into groups with their own record layout: 0 and 3, 1 and 4, and the prompt methods
 * 2 and 5. Nothing here touches a picture or a database.
 */
#include "generation/generation_record.hpp"

#include <gtest/gtest.h>

using lexin::json::Json;
using lexin::plan_save;

namespace {

// Compares whole record texts, so a changed member name, order or default shows up. Within a group
// the records differ only in their method number.
TEST(GenerationRecord, GoldenRecordPerGroup) {
    // Holds values that must not get through: the number 4 among the keywords is dropped, prompt3
    // is a number and becomes "", and the empty shutterstock_category and the unknown member are
    // left out. The enorcn of 1 reaches only the records of methods 0 and 3; the others store 0.
    const Json full = Json::parse(R"({"title_en":"Sea","title_cn":"海","description_en":"Blue sea.",
        "description_cn":"蓝色的海。","keywords_en":["sea",4,"blue"],"keywords_cn":["海","蓝"],"enorcn":1,
        "message":"ok","zovirud_category":["自然","其它"],"adobe_category":"Travel","shutterstock_category":"",
        "keykeywords_cn":["海"],"title":"Getty sea","keywords":["g1","g2"],"prompt1":"p1","prompt3":7,
        "unknown":true})");
    const struct {
        int method;
        const char* record;
    } cases[] = {
        {0, R"({"adobe_category":"Travel","coreKeywords":["海"],"description_cn":"蓝色的海。",)"
            R"("description_en":"Blue sea.","enorcn":1,"isdone":1,"isgetty":0,"iskeywords":1,)"
            R"("keykeywords_cn":["海"],"keywords_cn":["海","蓝"],"keywords_en":["sea","blue"],)"
            R"("lexinharbour":"lexinharbour","message":"ok","method":0,"title_cn":"海","title_en":"Sea",)"
            R"("zovirud_category":["自然","其它"]})"},
        {3, R"({"adobe_category":"Travel","coreKeywords":["海"],"description_cn":"蓝色的海。",)"
            R"("description_en":"Blue sea.","enorcn":1,"isdone":1,"isgetty":0,"iskeywords":1,)"
            R"("keykeywords_cn":["海"],"keywords_cn":["海","蓝"],"keywords_en":["sea","blue"],)"
            R"("lexinharbour":"lexinharbour","message":"ok","method":3,"title_cn":"海","title_en":"Sea",)"
            R"("zovirud_category":["自然","其它"]})"},
        {1, R"({"adobe_category":"Travel","coreKeywords":["海"],"description":"Blue sea.","enorcn":0,)"
            R"("isdone":1,"isgetty":1,"iskeywords":1,"keywords":["g1","g2"],"lexinharbour":"lexinharbour",)"
            R"("method":1,"title":"Getty sea","zovirud_category":["自然","其它"]})"},
        {4, R"({"adobe_category":"Travel","coreKeywords":["海"],"description":"Blue sea.","enorcn":0,)"
            R"("isdone":1,"isgetty":1,"iskeywords":1,"keywords":["g1","g2"],"lexinharbour":"lexinharbour",)"
            R"("method":4,"title":"Getty sea","zovirud_category":["自然","其它"]})"},
        {2, R"({"adobe_category":"Travel","coreKeywords":["海"],"enorcn":0,"isdone":1,"isgetty":0,)"
            R"("iskeywords":0,"lexinharbour":"lexinharbour","method":2,"prompt1":"p1","prompt2":"",)"
            R"("prompt3":"","prompt4":"","prompt5":"","zovirud_category":["自然","其它"]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(plan_save(c.method, full).record_text, c.record) << "method " << c.method;
}

// A result that is null, an array or a plain text is treated like an empty object: texts become
// "", lists become [], and no optional member appears.
TEST(GenerationRecord, EmptyResultUnderMethodZero) {
    for (const Json& result : {Json::object(), Json(nullptr), Json::array({1}), Json("text")}) {
        const auto plan = plan_save(0, result);
        EXPECT_EQ(plan.record_text,
                  R"({"description_cn":"","description_en":"","enorcn":0,"isdone":1,"isgetty":0,"iskeywords":1,)"
                  R"("keywords_cn":[],"keywords_en":[],"lexinharbour":"lexinharbour","message":"","method":0,)"
                  R"("title_cn":"","title_en":""})");
        EXPECT_EQ(plan.title, "");
        EXPECT_EQ(plan.description, "");
        EXPECT_TRUE(plan.keywords.empty());
        // UserComment carries the record text as a JSON string inside the row, so its quotes must
        // be escaped once more; wrapping it in Json does that. Keywords are one joined text in the
        // row, hence "" here and [] in the record.
        EXPECT_EQ(lexin::json::to_text(plan.row_update),
                  R"({"UserComment":)" + lexin::json::to_text(Json(plan.record_text)) +
                      R"(,"description":"","enorcn":0,"isdone":1,"isgetty":0,"iskeywords":1,"keywords":"",)"
                      R"("method":0,"title":""})");
    }
}

// XML 1.0 forbids U+FFFE and most control characters even as references: the
// picture's XMP cannot hold them, so neither do the row and the record.
TEST(GenerationRecord, TextsHoldOnlyCharactersXmlAllows) {
    const Json result = Json::parse(R"({"title_en":"Sea\u0001\uFFFE","description_en":"\u0007Blue\u001B sea\uFFFF.",)"
                                    R"("keywords_en":["a\uFFFEb","\u0000c","d\te"],"adobe_category":"Travel\u0001",)"
                                    R"("coreKeywords":{"k\uFFFE":["\u0001x"]}})");
    const auto plan = plan_save(0, result);
    EXPECT_EQ(plan.title, "Sea");
    EXPECT_EQ(plan.description, "Blue sea.");
    EXPECT_EQ(plan.keywords, (std::vector<std::string>{"ab", "c", "d\te"}));
    EXPECT_EQ(plan.row_update.at("keywords"), "ab,c,d\te");
    EXPECT_EQ(plan.record_text,
              R"({"adobe_category":"Travel","coreKeywords":{"k":["x"]},"description_cn":"","description_en":"Blue sea.",)"
              R"("enorcn":0,"isdone":1,"isgetty":0,"iskeywords":1,"keywords_cn":[],"keywords_en":["ab","c","d\te"],)"
              R"("lexinharbour":"lexinharbour","message":"","method":0,"title_cn":"","title_en":"Sea"})");
}

// Chinese is chosen only when enorcn is the number 1; 2 is stored as 2 but selects English. For
// Getty methods a keywords array counts even if nothing usable is in it, and only a missing or
// non-array value falls back to keywords_en. A missing Getty title falls back to title_en.
TEST(GenerationRecord, ChosenValuesAndRowFlags) {
    // The second English keyword begins with a space, which is why the joined text reads "a, b".
    // The join itself adds only a comma.
    const Json both = {{"title_en", "T"}, {"title_cn", "标"}, {"description_en", "D"}, {"description_cn", "述"},
                       {"keywords_en", {"a", " b"}}, {"keywords_cn", {"甲"}}};
    const struct {
        const char* name;
        int method;
        Json extra;
        const char* title;
        const char* keywords;
        // These are the flags of the row, which can differ from those in the record. The value
        // 4294967297 is 2^32 + 1, so its low 32 bits leave 1 and Chinese is chosen.
        int enorcn, iskeywords, isgetty;
    } cases[] = {
        {"method 3, enorcn 1: Chinese", 3, {{"enorcn", 1}}, "标", "甲", 1, 1, 0},
        {"method 3, enorcn 2: English, stored 2", 3, {{"enorcn", 2}}, "T", "a, b", 2, 1, 0},
        {"enorcn as a text counts as absent", 3, {{"enorcn", "1"}}, "T", "a, b", 0, 1, 0},
        {"enorcn narrowed to 32 bits", 0, {{"enorcn", 4294967297LL}}, "标", "甲", 1, 1, 0},
        {"Getty without keywords: keywords_en", 1, Json::object(), "T", "a, b", 0, 1, 1},
        {"Getty keywords []: no fallback", 1, {{"keywords", Json::array()}}, "T", "", 0, 1, 1},
        {"Getty keywords [5]: no fallback", 1, {{"keywords", {5}}}, "T", "", 0, 1, 1},
        {"Getty keywords with an empty text", 4, {{"keywords", {"", "x"}}}, "T", ",x", 0, 1, 1},
        {"Getty keywords a text: fallback", 1, {{"keywords", "x"}}, "T", "a, b", 0, 1, 1},
        {"Getty row keeps the result's enorcn", 1, {{"enorcn", 1}, {"title", "G"}}, "G", "a, b", 1, 1, 1},
        {"method 5: prompt record, row iskeywords 1", 5, {{"enorcn", 1}}, "标", "甲", 1, 1, 0},
        {"method 2: row iskeywords 0", 2, Json::object(), "T", "a, b", 0, 0, 0},
    };
    for (const auto& c : cases) {
        Json result = both;
        // Overwrites or adds top-level members on a fresh copy, so a case cannot leak into the
        // next one. An empty extra leaves the result as it was.
        result.update(c.extra);
        const auto plan = plan_save(c.method, result);
        EXPECT_EQ(plan.title, c.title) << c.name;
        EXPECT_EQ(plan.row_update["title"], c.title) << c.name;
        EXPECT_EQ(plan.row_update["keywords"], c.keywords) << c.name;
        EXPECT_EQ(plan.row_update["enorcn"], c.enorcn) << c.name;
        EXPECT_EQ(plan.row_update["iskeywords"], c.iskeywords) << c.name;
        EXPECT_EQ(plan.row_update["isgetty"], c.isgetty) << c.name;
        EXPECT_EQ(plan.row_update["method"], c.method) << c.name;
        EXPECT_EQ(plan.row_update["UserComment"], plan.record_text) << c.name;
    }
    EXPECT_EQ(plan_save(1, both).record["enorcn"], 0);
    // For method 5 the record says iskeywords 0 while the row above says 1, so neither can be
    // derived from the other.
    EXPECT_EQ(plan_save(5, both).record["iskeywords"], 0);
}

// An empty category is left out, but a null one is kept. A coreKeywords member wins by being
// present, even when null; without it the key keywords are used, for Getty records too, although
// those do not carry keykeywords_cn itself.
TEST(GenerationRecord, OptionalMembers) {
    // Stands for a missing member in the expected values, as null cannot: some cases expect a null
    // that is really stored.
    const Json absent = "<absent>";
    const struct {
        const char* name;
        int method;
        Json result;
        Json expected;  // the members of interest
    } cases[] = {
        {"empty adobe category left out", 0, {{"adobe_category", ""}}, {{"adobe_category", absent}}},
        {"null zovirud category kept", 0, {{"zovirud_category", nullptr}}, {{"zovirud_category", nullptr}}},
        {"key keywords become core keywords too", 0, {{"keykeywords_cn", {"海"}}},
         {{"keykeywords_cn", {"海"}}, {"coreKeywords", {"海"}}}},
        {"core keywords win", 0, {{"coreKeywords", "c"}, {"keykeywords_cn", {"海"}}},
         {{"keykeywords_cn", {"海"}}, {"coreKeywords", "c"}}},
        {"a present null core keyword counts", 0, {{"coreKeywords", nullptr}, {"keykeywords_en", "e"}},
         {{"coreKeywords", nullptr}}},
        {"English key keywords last", 1, {{"keykeywords_en", {"k"}}}, {{"coreKeywords", {"k"}}}},
        {"Getty record has no key keywords member", 1, {{"keykeywords_cn", {"海"}}},
         {{"keykeywords_cn", absent}, {"coreKeywords", {"海"}}, {"message", absent}}},
    };
    for (const auto& c : cases) {
        const Json record = plan_save(c.method, c.result).record;
        // Only the members named in the case are compared; other members of the record are
        // ignored.
        for (const auto& [key, value] : c.expected.items())
            EXPECT_EQ(record.contains(key) ? record.at(key) : absent, value) << c.name << ": " << key;
    }
}

// Content is judged by what was chosen, not by what the result holds. Chinese keywords count only
// with enorcn 1, a list of [5] is empty once filtered, and an empty Getty array blocks the
// fallback to keywords_en. Method 2 looks at its prompts, so keywords do not help when those are
// empty.
TEST(GenerationRecord, GeneratedContentPerGroup) {
    const struct {
        int method;
        Json result;
        bool content;
    } cases[] = {
        {0, {{"keywords_en", {"a"}}}, true},
        {0, {{"keywords_cn", {"a"}}}, false},
        {0, {{"keywords_cn", {"a"}}, {"enorcn", 1}}, true},
        {3, {{"keywords_en", {5}}}, false},
        {1, {{"keywords_en", {"a"}}}, true},
        {4, {{"keywords", Json::array()}, {"keywords_en", {"a"}}}, false},
        {2, {{"prompt5", "a cat"}}, true},
        {2, {{"prompt1", ""}, {"keywords_en", {"a"}}}, false},
        {0, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lexin::has_generated_content(plan_save(c.method, c.result)), c.content) << c.method << c.result;
}

}  // namespace
