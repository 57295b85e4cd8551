/*
 * Feeds JSON texts to the reader and compares either the value, written back as compact JSON, or
 * the full error text with its position. outcome() turns both results into one string, so a table
 * of input and expected text covers good and bad input alike. The first tests read untyped values
 * through read_any or JsonReader itself; the last one uses typed readers, which refuse values of
 * another kind or range. Wording, line and column are compared exactly, so a change in any of them
 * breaks a row here.
 */
#include "json/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/record_reader.hpp"
#include "json/typed_values.hpp"

using lexin::json::Json;
using lexin::json::JsonReader;

namespace {

struct Case {
    std::string input;
    std::string want;  // the value as compact JSON text, or the error text
};

// Reads a whole text with `read` and shows the outcome as one text.
template <class Read>
std::string outcome(const std::string& input, Read read) {
    // The reader must use up the whole input; anything but white space after the value is an
    // error, as the case "{} x" shows.
    auto got = lexin::json::read_whole_text(input, read);
    if (!got) return got.error().text();
    // Decided at compile time, because only an optional result can be dereferenced twice. An empty
    // optional is shown as "null".
    if constexpr (lexin::json::is_optional_v<std::decay_t<decltype(*got)>>) {
        return *got ? lexin::json::to_text(Json(**got)) : "null";
    } else {
        return lexin::json::to_text(Json(*got));
    }
}

std::string value_outcome(const std::string& input) { return outcome(input, lexin::json::read_any); }

}  // namespace

// Positions: line from 1; column = the byte column of the last character
// taken, a character looked at to notice the fault counting as taken.
TEST(JsonReader, SyntaxErrorsCarryTheirPosition) {
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1e999", "number out of range at line 1 column 5"},
        {"\"ab", "EOF while parsing a string at line 1 column 3"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"[\n  1,\n  x]", "expected value at line 3 column 3"},
        {std::string(200, '['), "recursion limit exceeded at line 1 column 128"},
    };
    for (const auto& c : cases) EXPECT_EQ(value_outcome(c.input), c.want) << c.input;
}

TEST(JsonReader, BuildsValuesOfEveryKind) {
    // The rows also fix what is not plain from the input: object keys come out sorted, a repeated
    // key keeps its last value, a surrogate pair becomes one character, and an exponent makes the
    // number floating point, so 1E2 prints as 100.0.
    const Case cases[] = {
        {" {\"b\":[1,-2,2.5,true,null,\"\\u00e9\\ud83d\\ude00\\n\"],\"a\":{}} ",
         "{\"a\":{},\"b\":[1,-2,2.5,true,null,\"é😀\\n\"]}"},
        {"{\"k\":1,\"k\":2}", "{\"k\":2}"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1E2", "100.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(value_outcome(c.input), c.want) << c.input;
}

TEST(JsonReader, TellsIntegersFromFloatingPoint) {
    // Integers reach from -2^63 to 2^64-1; one step beyond either end the number becomes floating
    // point. So does -0, as an integer cannot hold a negative zero.
    const struct {
        std::string input;
        bool integer;
    } cases[] = {
        {"0", true}, {"-1", true}, {"18446744073709551615", true}, {"-9223372036854775808", true},
        // As the services' own JSON library reads them:
        {"-0", false}, {"18446744073709551616", false}, {"-9223372036854775809", false}, {"1.0", false},
    };
    for (const auto& c : cases) {
        JsonReader reader(c.input);
        auto got = reader.read_value();
        ASSERT_TRUE(got) << c.input;
        EXPECT_EQ(got->is_number_integer(), c.integer) << c.input;
    }
}

TEST(JsonReader, TypedValuesRefuseOtherKinds) {
    using namespace lexin::json;
    // Scalars are read to their end before they are refused, so 2147483648 is reported at column
    // 10. Arrays and objects are refused at the opening bracket without taking it: "[1]" gives
    // column 0, and " {}" gives column 1 for the space. Syntax errors keep the wording of the
    // untyped reader.
    const Case i32_cases[] = {
        {"2147483647", "2147483647"},
        {" -2147483648 ", "-2147483648"},
        {"2147483648", "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
        {"-2147483649", "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
        {"1.0", "invalid type: floating point `1.0`, expected i32 at line 1 column 3"},
        {"-0", "invalid type: floating point `-0.0`, expected i32 at line 1 column 2"},
        {"\"1\"", "invalid type: string \"1\", expected i32 at line 1 column 3"},
        {"null", "invalid type: null, expected i32 at line 1 column 4"},
        {"true", "invalid type: boolean `true`, expected i32 at line 1 column 4"},
        {"[1]", "invalid type: sequence, expected i32 at line 1 column 0"},
        {" {}", "invalid type: map, expected i32 at line 1 column 1"},
        {"x", "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : i32_cases) EXPECT_EQ(outcome(c.input, read_i32), c.want) << c.input;

    // The largest 64-bit signed value is accepted. One more still parses as an unsigned integer,
    // so the refusal speaks of an invalid value and not of an invalid type.
    const Case other_cases[] = {
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
    };
    for (const auto& c : other_cases) EXPECT_EQ(outcome(c.input, read_i64), c.want) << c.input;
    EXPECT_EQ(outcome("5", read_text), "invalid type: integer `5`, expected a string at line 1 column 1");
    EXPECT_EQ(outcome("\"\"", read_text), "\"\"");
    EXPECT_EQ(outcome("1", read_boolean), "invalid type: integer `1`, expected a boolean at line 1 column 1");
    EXPECT_EQ(outcome("false", read_boolean), "false");
    EXPECT_EQ(outcome("null", read_as<std::optional<std::int32_t>>), "null");
    // An n commits the optional reader to null, so a cut-off word is an error and not an absent
    // value.
    EXPECT_EQ(outcome("nul", read_as<std::optional<std::int32_t>>), "EOF while parsing a value at line 1 column 3");
    EXPECT_EQ(outcome("7", read_as<std::optional<std::int32_t>>), "7");
}
