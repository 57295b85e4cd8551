/*
 * Feeds JSON texts to the readers of three service records and compares each outcome, flattened to
 * one string, with a table. A record becomes its fields joined by "|", and a refusal becomes its
 * error text with line and column, so one comparison covers both. The tables cover the object form
 * and the array form of each record, where fields go by position. The last test turns a parsed
 * user id into plain text.
 */
#include "records/service_records.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/record_reader.hpp"

using lexin::json::Json;
using lexin::json::JsonReader;
using lexin::json::to_text;

namespace {

struct Case {
    std::string input;
    std::string want;  // the record's fields joined by "|" (none as "-"), or the error text
};

// Values are shown as JSON, so a text keeps its quotes: v becomes "v" in quotes and cannot be
// taken for the bare "-" of an empty field. A field that is null and one that is absent both show
// as "-".
template <class T>
std::string show(const std::optional<T>& field) {
    return field ? to_text(Json(*field)) : "-";
}

// The message is shown bare but the result as JSON, which tells a result that is an object from
// one that is a string containing the text of an object.
std::string show(const lexin::GeminiResponse& r) { return r.message + "|" + to_text(r.result); }

// Follows the order of the array form, in which serverlessurl_for_version is the fifth element and
// serverlessurl the sixth.
std::string show(const lexin::BalanceData& r) {
    return std::to_string(r.balance) + "|" + std::to_string(r.getuncountedfee) + "|" +
           (r.isoverdue ? "true" : "false") + "|" + std::to_string(r.single_client_maximum_concurrent_quantity) +
           "|" + show(r.serverlessurl_for_version) + "|" + show(r.serverlessurl);
}

// The user id is kept as a JSON value, so 42, "u-1" in quotes and null remain distinct here.
std::string show(const lexin::UserData& r) {
    return to_text(r.userid) + "|" + r.email + "|" + show(r.selectpagesize) + "|" + show(r.enorcn) + "|" +
           show(r.gettyornormal) + "|" + show(r.keywordsorprompt) + "|" + show(r.workingDirectory);
}

// Being no template, this overload wins over the one for optional fields, which would try to turn
// the whole record into a Json value.
std::string show(const std::optional<lexin::BalanceData>& r) { return r ? show(*r) : "none"; }

// Stands after the show overloads because it finds them by ordinary lookup from here; one for a
// lexin type declared further down in this unnamed namespace would not be seen.
template <class Record>
std::string outcome(const lexin::json::JsonResult<Record>& got) {
    return got ? show(*got) : got.error().text();
}

std::string gemini(const std::string& body) { return outcome(lexin::read_gemini_response(body)); }

// read_balance_data takes a reader and stops behind the value, so read_whole_text is needed to run
// it over a complete text. The Gemini reader takes the body directly.
std::string balance(const std::string& text) {
    return outcome(lexin::json::read_whole_text(text, lexin::read_balance_data));
}

std::string user(const std::string& text) { return outcome(lexin::json::read_whole_text(text, lexin::read_user_data)); }

}  // namespace

// Missing fields are reported at the closing brace: {"result":1} has 12 characters, hence column
// 12. A duplicate is reported at the end of the repeated key, before its value is looked at, so
// the text that breaks off there gives the same error. Unknown fields are skipped but still have
// to be valid JSON. A null result counts as present.
TEST(GeminiResponse, ReadsTheObjectAndArrayForms) {
    const Case cases[] = {
        {R"({"message":"ok","result":null})", "ok|null"},
        {R"({"message":"ok","result":"{\"a\":1}"})", R"(ok|"{\"a\":1}")"},
        {R"({"status":{"deep":[1,{"x":null}]},"message":"ok","result":{"b":2,"a":1},"status2":"x"})",
         R"(ok|{"a":1,"b":2})"},
        {" \t\r\n{\"message\":\"ok\",\"result\":1} \n ", "ok|1"},
        {R"(["ok",{"a":1}])", R"(ok|{"a":1})"},
        {R"({"result":1})", "missing field `message` at line 1 column 12"},
        {R"({"message":"ok"})", "missing field `result` at line 1 column 16"},
        {"{}", "missing field `message` at line 1 column 2"},
        {"{\n  \"message\": \"ok\"\n}", "missing field `result` at line 3 column 1"},
        {R"({"message":"a","message":5})", "duplicate field `message` at line 1 column 24"},
        {R"({"message":"a","message")", "duplicate field `message` at line 1 column 24"},
        {R"({"message":5,"result":null})", "invalid type: integer `5`, expected a string at line 1 column 12"},
        {R"(["ok"])", "invalid length 1, expected struct GeminiResponse with 2 elements at line 1 column 6"},
        {"[]", "invalid length 0, expected struct GeminiResponse with 2 elements at line 1 column 2"},
        {R"(["ok",null,3])", "trailing characters at line 1 column 12"},
        {R"({"message":"ok","result":1} x)", "trailing characters at line 1 column 29"},
        {R"({"message":"ok","result":1}})", "trailing characters at line 1 column 28"},
        {R"({"message":"ok","result":1,})", "trailing comma at line 1 column 28"},
        {R"({"message":"ok" "result":1})", "expected `,` or `}` at line 1 column 17"},
        {R"({"message":"ok","result":1,"status":[1,}]})", "expected value at line 1 column 40"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"5", "invalid type: integer `5`, expected struct GeminiResponse at line 1 column 1"},
        {"null", "invalid type: null, expected struct GeminiResponse at line 1 column 4"},
        {R"("ok")", R"(invalid type: string "ok", expected struct GeminiResponse at line 1 column 4)"},
    };
    for (const auto& c : cases) EXPECT_EQ(gemini(c.input), c.want) << c.input;
}

TEST(BalanceData, ReadsFlagsAddressesAndBothForms) {
    // Leaves the object open after a comma, so that each case supplies the flag and the closing
    // brace.
    const std::string head = R"({"balance":10,"getuncountedfee":2,"single_client_maximum_concurrent_quantity":3,)";
    // The nonzero flags 1, 2 and -1 read as true. An array may leave off the two addresses, so
    // four elements pass and three do not, although the message speaks of 6. The large numbers are
    // one past the limit of their type: 9223372036854775808 for i64 and 2147483648 for i32.
    const Case cases[] = {
        {head + R"("isoverdue":0})", "10|2|false|3|-|-"},
        {head + R"("isoverdue":1})", "10|2|true|3|-|-"},
        {head + R"("isoverdue":true})", "10|2|true|3|-|-"},
        {head + R"("isoverdue":false})", "10|2|false|3|-|-"},
        {head + R"("isoverdue":2})", "10|2|true|3|-|-"},
        {head + R"("isoverdue":-1})", "10|2|true|3|-|-"},
        {head + R"("isoverdue":0,"serverlessurl":null,"serverlessurl_for_version":"v"})", R"(10|2|false|3|"v"|-)"},
        {head + R"("isoverdue":0,"serverlessurl":"u"})", R"(10|2|false|3|-|"u")"},
        {"null", "none"},
        {" null ", "none"},
        {"[10,2,true,3]", "10|2|true|3|-|-"},
        {R"([10,2,0,3,"v"])", R"(10|2|false|3|"v"|-)"},
        {R"([10,2,0,3,null,"u"])", R"(10|2|false|3|-|"u")"},
        {"[10,2,true]", "invalid length 3, expected struct BalanceData with 6 elements at line 1 column 11"},
        {R"([10,2,0,3,null,"u",7])", "trailing characters at line 1 column 20"},
        // A flag's own refusal is placed where the record's reading stops:
        // past the blanks after the value, and past the closing brace.
        {R"({"isoverdue":1.5})", "expected integer 0 or 1 at line 1 column 17"},
        {R"({"isoverdue":9223372036854775808})", "expected integer 0 or 1 at line 1 column 33"},
        {R"({"isoverdue":"x" , "balance":1})", "expected boolean or integer at line 1 column 17"},
        {R"({"isoverdue":null})", "expected boolean or integer at line 1 column 18"},
        {R"({"isoverdue":[]})", "expected boolean or integer at line 1 column 16"},
        {R"({"balance":1.5})", "invalid type: floating point `1.5`, expected i64 at line 1 column 14"},
        {R"({"balance":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 30"},
        {R"({"single_client_maximum_concurrent_quantity":2147483648})",
         "invalid value: integer `2147483648`, expected i32 at line 1 column 55"},
        {R"({"serverlessurl":5})", "invalid type: integer `5`, expected a string at line 1 column 18"},
        {head + R"("isoverdue":0,"balance":1})", "duplicate field `balance` at line 1 column 103"},
        {R"({"balance":1})", "missing field `getuncountedfee` at line 1 column 13"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"7", "invalid type: integer `7`, expected struct BalanceData at line 1 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(balance(c.input), c.want) << c.input;
}

// A record can stand inside a longer text, so the reader must consume neither the comma behind it
// nor complain about what follows.
TEST(BalanceData, LeavesTheReaderAfterTheValue) {
    JsonReader reader(R"([10,2,0,3] , "next")");
    auto got = lexin::read_balance_data(reader);
    ASSERT_TRUE(got);
    EXPECT_EQ(reader.peek_past_blanks(), ',');
}

// Unlike the balance record, the array form needs all seven elements, with null for an empty one,
// and a bare null is an error. An object may omit the five optional fields. 1.0 is refused as an
// i32 even though its value is whole.
TEST(UserData, ReadsOptionalFieldsOfBothForms) {
    const Case cases[] = {
        {R"({"userid":42,"email":"a@b"})", "42|a@b|-|-|-|-|-"},
        {R"({"email":"a@b","userid":"u-1","selectpagesize":null,"enorcn":1,"gettyornormal":0,)"
         R"("keywordsorprompt":2,"workingDirectory":"/w","extra":[]})",
         R"("u-1"|a@b|-|1|0|2|"/w")"},
        {R"([42,"a@b",null,null,null,null,null])", "42|a@b|-|-|-|-|-"},
        {R"([null,"a@b",50,1,0,1,"/w"])", R"(null|a@b|50|1|0|1|"/w")"},
        {R"([42,"a@b",null,null,null,null])",
         "invalid length 6, expected struct UserData with 7 elements at line 1 column 30"},
        {"{}", "missing field `userid` at line 1 column 2"},
        {R"({"userid":42})", "missing field `email` at line 1 column 13"},
        {R"({"userid":42,"email":"a","enorcn":"1"})", R"(invalid type: string "1", expected i32 at line 1 column 37)"},
        {R"({"userid":42,"email":"a","enorcn":1.0})", "invalid type: floating point `1.0`, expected i32 at line 1 column 37"},
        {"null", "invalid type: null, expected struct UserData at line 1 column 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(user(c.input), c.want) << c.input;
}

// Strings come back without quotes and integers in decimal, up to the ends of the i64 range; one
// past the top, 9223372036854775808, gives an empty text. So do fractions, exponents, -0, null,
// booleans, arrays and objects, which makes them look the same as an empty id.
TEST(UserData, UserIdAsText) {
    const Case cases[] = {
        {"42", "42"},
        {"-7", "-7"},
        {R"("abc")", "abc"},
        {R"("")", ""},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775808", ""},
        {"4.2", ""},
        {"1e2", ""},
        {"-0", ""},
        {"null", ""},
        {"true", ""},
        {"[1]", ""},
        {R"({"a":1})", ""},
    };
    for (const auto& c : cases) {
        JsonReader reader(c.input);
        auto userid = reader.read_value();
        // Makes sure the input parsed, so an empty text below comes from user_id_text and not from
        // a reading error.
        ASSERT_TRUE(userid) << c.input;
        EXPECT_EQ(lexin::user_id_text(*userid), c.want) << c.input;
    }
}
