/*
 * Checks both ends of a request to the generation service: the body built from a mode and an
 * input, the file name put into it, and the reading of the value that comes back. All of it works
 * on values in memory, and nothing is sent.
 */
#include "generation/generation_request.hpp"

#include <gtest/gtest.h>

using lexin::json::Json;

namespace {

// The body is compared byte for byte: quotes in the file name are escaped, while Chinese letters
// and slashes stay as they are. Method 2 leaves preinput out altogether, whereas the others send
// it even when empty.
TEST(GenerationRequest, BodyBytesPerMode) {
    const lexin::GenerationInput input{.base64_image = "/9j/AA==", .image_type = "image/jpeg",
                                       .file_name = "港口 \"1\".jpg", .preinput = "", .user_id = "42"};
    const struct {
        int method;
        const char* body;
    } cases[] = {
        {0, R"({"base64Image":"/9j/AA==","filename":"港口 \"1\".jpg","function":"chinesegetkeywords",)"
            R"("imageType":"image/jpeg","preinput":"","userid":"42"})"},
        {3, R"({"base64Image":"/9j/AA==","filename":"港口 \"1\".jpg","function":"chinesegetkeywords",)"
            R"("imageType":"image/jpeg","preinput":"","userid":"42"})"},
        {1, R"({"base64Image":"/9j/AA==","filename":"港口 \"1\".jpg","function":"ruruzuradadoduvur1",)"
            R"("imageType":"image/jpeg","preinput":"","userid":"42"})"},
        {4, R"({"base64Image":"/9j/AA==","filename":"港口 \"1\".jpg","function":"ruruzuradadoduvur1",)"
            R"("imageType":"image/jpeg","preinput":"","userid":"42"})"},
        {2, R"({"base64Image":"/9j/AA==","filename":"港口 \"1\".jpg","function":"getprompt",)"
            R"("imageType":"image/jpeg","userid":"42"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lexin::generation_request_body(*lexin::generation_mode(c.method), input), c.body) << c.method;
}

// A trailing slash is passed over, so "/a/b/" gives "b". A path ending in ".." has no name to use,
// and the byte \xff is not valid UTF-8, so both give "unknown".
TEST(GenerationRequest, FileNameIsTheLastComponentOrUnknown) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/c.jpg", "c.jpg"}, {"c.jpg", "c.jpg"},     {"/a/b/..", "unknown"},
        {"/", "unknown"},        {"", "unknown"},         {"/a/\xff.jpg", "unknown"},
        {"/a/港口.png", "港口.png"}, {"/a/b/", "b"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(lexin::request_file_name(path), name) << path;
}

// A text that parses as JSON is replaced by the parsed value, so "null" becomes a real null. A
// text that does not parse stays a text, and values that are not texts pass through, apart from
// the character cleaning.
TEST(GenerationRequest, AnswerValueReadsJsonInsideText) {
    const std::pair<Json, Json> cases[] = {
        {R"({"keywords":["a"]})", {{"keywords", {"a"}}}},
        {"not json", "not json"},
        {"[1,2]", {1, 2}},
        {"null", nullptr},
        {{{"title", "t"}}, {{"title", "t"}}},
        {nullptr, nullptr},
        {5, 5},
        // Only characters XML allows, in texts and member names, in JSON text or not.
        {R"({"keywords":["a\uFFFEb","\u0007c"],"t\u0001":"\u001B"})", {{"keywords", {"ab", "c"}}, {"t", ""}}},
        {{{"title", "x\x01\xEF\xBF\xBE"}}, {{"title", "x"}}},
        {"\x01not json", "not json"},
    };
    for (const auto& [result, value] : cases) EXPECT_EQ(lexin::answer_value(result), value) << result;
}

// Unlike "not json", text that breaks the depth limit is not kept as a text but reported as an
// error. Parsing stops at the 128th bracket.
TEST(GenerationRequest, AnswerTextNestedTooDeeplyIsAParseError) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto value = lexin::answer_value(Json(deep));
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), "Parse error: result text: recursion limit exceeded at line 1 column 128");
    // Within the limit it is read like any other.
    EXPECT_TRUE(lexin::answer_value(Json(std::string(100, '[') + std::string(100, ']'))));
}

}  // namespace
