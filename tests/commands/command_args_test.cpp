/*
 * Checks how command arguments are read out of a call's JSON and how a bad one is refused. Each
 * test builds a CommandArgs from a command name and parsed JSON, then compares the accepted value
 * or the complete refusal text. A table drives the typed read of three arguments at once, and the
 * later tests take the accessors for lists, paths, raw values and optional texts one at a time.
 * The command name given to the constructor matters only because the refusals quote it.
 */
#include "commands/command_args.hpp"

#include <gtest/gtest.h>

using lexin::CommandArgs;
using lexin::json::Json;
namespace Arg = lexin::Arg;

namespace {

struct Case {
    const char* args;  // the call's arguments as JSON text
    const char* expected;  // the refusal, or "" when accepted
};

// GoogleTest finds this overload through the namespace of Case, so it has to stay beside the
// struct. Failures and test listings then show the JSON text instead of the raw bytes of two
// pointers.
void PrintTo(const Case& c, std::ostream* os) { *os << c.args; }

std::string refusal_of_normal_keywords(const char* args_text) {
    CommandArgs args("get_normal_keywords", Json::parse(args_text));
    // The order of the specifications decides which refusal wins. For {"preinput":""} both
    // filePath and enorcn are absent, and the table expects the text about filePath, the first one
    // listed.
    auto read = args.read(Arg::Text{"filePath"}, Arg::I32{"enorcn"}, Arg::Text{"preinput"});
    return read ? "" : read.error();
}

}  // namespace

class NormalKeywordsArgs : public ::testing::TestWithParam<Case> {};

TEST_P(NormalKeywordsArgs, RefusesExactlyTheFirstBadArgument) {
    EXPECT_EQ(refusal_of_normal_keywords(GetParam().args), GetParam().expected);
}

// The i32 rows sit on both sides of the limits: 2147483647 passes and 2147483648 is an invalid
// value, not an invalid type. A float is refused by its type even when it is whole, as with 1.0.
// Keys match by case, unknown keys are ignored, and a call whose JSON is an array or null reads
// like an object without keys.
INSTANTIATE_TEST_SUITE_P(
    Table, NormalKeywordsArgs,
    ::testing::Values(
        Case{R"({"filePath":"a.jpg","enorcn":0,"preinput":""})", ""},
        Case{R"({"filePath":"","enorcn":0,"preinput":"","extra":[1]})", ""},
        Case{R"({"filePath":"a","enorcn":-2147483648,"preinput":""})", ""},
        Case{R"({"filePath":"a","enorcn":2147483647,"preinput":""})", ""},
        Case{R"({"filePath":"a.jpg","preinput":""})",
             "invalid args `enorcn` for command `get_normal_keywords`: command get_normal_keywords missing "
             "required key enorcn"},
        Case{R"({"preinput":""})",
             "invalid args `filePath` for command `get_normal_keywords`: command get_normal_keywords missing "
             "required key filePath"},
        Case{R"({"filepath":"a.jpg","enorcn":0,"preinput":""})",
             "invalid args `filePath` for command `get_normal_keywords`: command get_normal_keywords missing "
             "required key filePath"},
        Case{R"({"filePath":"a","enorcn":"1","preinput":""})",
             "invalid args `enorcn` for command `get_normal_keywords`: invalid type: string \"1\", expected i32"},
        Case{R"({"filePath":"a","enorcn":1.0,"preinput":""})",
             "invalid args `enorcn` for command `get_normal_keywords`: invalid type: floating point `1.0`, "
             "expected i32"},
        Case{R"({"filePath":"a","enorcn":0.5,"preinput":""})",
             "invalid args `enorcn` for command `get_normal_keywords`: invalid type: floating point `0.5`, "
             "expected i32"},
        Case{R"({"filePath":"a","enorcn":2147483648,"preinput":""})",
             "invalid args `enorcn` for command `get_normal_keywords`: invalid value: integer `2147483648`, "
             "expected i32"},
        Case{R"({"filePath":"a","enorcn":-2147483649,"preinput":""})",
             "invalid args `enorcn` for command `get_normal_keywords`: invalid value: integer `-2147483649`, "
             "expected i32"},
        Case{R"({"filePath":null,"enorcn":0,"preinput":""})",
             "invalid args `filePath` for command `get_normal_keywords`: invalid type: null, expected a string"},
        Case{R"({"filePath":5,"enorcn":0,"preinput":""})",
             "invalid args `filePath` for command `get_normal_keywords`: invalid type: integer `5`, expected a "
             "string"},
        Case{R"({"filePath":true,"enorcn":0,"preinput":""})",
             "invalid args `filePath` for command `get_normal_keywords`: invalid type: boolean `true`, expected a "
             "string"},
        Case{R"({"filePath":{},"enorcn":0,"preinput":""})",
             "invalid args `filePath` for command `get_normal_keywords`: invalid type: map, expected a string"},
        Case{R"(["a.jpg",0,""])",
             "invalid args `filePath` for command `get_normal_keywords`: command get_normal_keywords missing "
             "required key filePath"},
        Case{R"(null)",
             "invalid args `filePath` for command `get_normal_keywords`: command get_normal_keywords missing "
             "required key filePath"}));

TEST(CommandArgs, ListsOfTextsRefuseAnyNonTextElement) {
    CommandArgs args("get_iptc", Json::parse(R"({"a":["x",1],"b":[],"c":"x"})"));
    // The refusal describes the offending element, the integer 1, but names the whole argument and
    // gives no index.
    EXPECT_EQ(args.texts("a").error(),
              "invalid args `a` for command `get_iptc`: invalid type: integer `1`, expected a string");
    EXPECT_TRUE(args.texts("b")->empty());
    // A lone text is not promoted to a list of one.
    EXPECT_EQ(args.texts("c").error(),
              "invalid args `c` for command `get_iptc`: invalid type: string \"x\", expected a sequence");
}

// The system call would stop at the NUL byte: "/d/b.jpg\0.txt" would be /d/b.jpg.
TEST(CommandArgs, PathsRefuseANulByteAndTakeEverythingElse) {
    CommandArgs args("get_iptc", Json::parse(R"({"p":"/d/b.jpg\u0000.txt","ok":"/d/é b.jpg","l":["/a","/b\u0000"],
                                              "e":"","n":null})"));
    const std::string nul = "invalid value: a string holding a NUL byte, expected a path";
    EXPECT_EQ(args.path("p").error(), "invalid args `p` for command `get_iptc`: " + nul);
    EXPECT_EQ(args.paths("l").error(), "invalid args `l` for command `get_iptc`: " + nul);
    EXPECT_EQ(args.path("ok").value(), "/d/é b.jpg");
    EXPECT_EQ(args.path("e").value(), "");
    // Only the NUL refusal says "expected a path"; a value of the wrong type is still told that a
    // string was expected.
    EXPECT_EQ(args.path("n").error(), "invalid args `n` for command `get_iptc`: invalid type: null, expected a string");
    // The length must be given, since a string built from the bare literal would end at the NUL.
    // It is 8 bytes for /d/b.jpg, 1 for the NUL and 4 for .txt. A plain text keeps the byte that a
    // path refuses.
    EXPECT_EQ(args.text("p").value(), std::string("/d/b.jpg\0.txt", 13));
}

TEST(CommandArgs, JsonValuesAndOptionalTexts) {
    CommandArgs args("export_to_xlsx", Json::parse(R"({"v":null,"l":[1,"a",null],"o":null,"n":3})"));
    EXPECT_TRUE(args.value("v")->is_null());
    EXPECT_EQ(args.values("l")->size(), 3u);
    // The arrow looks at the optional inside the result; a dot would ask whether the read
    // succeeded. Null and an absent key both succeed with no text, while a value of another type
    // is an error.
    EXPECT_FALSE(args.optional_text("o")->has_value());
    EXPECT_FALSE(args.optional_text("absent")->has_value());
    EXPECT_EQ(args.optional_text("n").error(),
              "invalid args `n` for command `export_to_xlsx`: invalid type: integer `3`, expected a string");
}
