/*
 * Checks how reply texts become typed results or readable errors. The envelope reader is driven by
 * a table that pairs each body with either its fields or part of the error text; the balance and
 * login readers get a few bodies of their own. Nothing is sent and no state is shared, so the
 * tests can run in any order.
 */
#include <gtest/gtest.h>

#include "account/api_response.hpp"

namespace lexin::account {
namespace {

// One body and its expected outcome. The defaults let a row stop early: a readable row without
// `data` expects none, whether the field was absent or null, and an unreadable row fills the
// middle fields only to reach `error`.
struct EnvelopeCase {
    const char* body;
    bool readable;
    std::int32_t status = 0;
    const char* message = "";
    const char* data = nullptr;  // compact JSON of data, or none
    const char* error = "";      // when unreadable
};

TEST(ReadApiResponse, ReadsTheEnvelopeStrictly) {
    // Columns in the errors count from 1 and point at the last character read: `{"status":200}` is
    // 14 characters long, so the missing field is noticed at column 14. A status must be written
    // as a plain integer, so 200.0 and 2e2 are refused although their value is whole, and
    // 2147483648 is one above the largest 32-bit signed value.
    const EnvelopeCase cases[] = {
        {R"({"status":500,"message":"down"})", true, 500, "down"},
        {R"({"message":"ok","data":null,"status":200})", true, 200, "ok"},
        {R"( {"status":200,"message":"ok","data":{"a":[1]},"extra":true} )", true, 200, "ok", R"({"a":[1]})"},
        {R"([200,"ok",{"token":"t"}])", true, 200, "ok", R"({"token":"t"})"},
        {R"({"status":200})", false, 0, "", nullptr, "missing field `message` at line 1 column 14"},
        {R"({"status":"200","message":"ok"})", false, 0, "", nullptr,
         "invalid type: string \"200\", expected i32 at line 1 column 15"},
        {R"({"status":200,"status":200,"message":"ok"})", false, 0, "", nullptr, "duplicate field `status`"},
        {R"({"status":200.0,"message":"ok"})", false, 0, "", nullptr, "expected i32"},
        {R"({"status":2e2,"message":"ok"})", false, 0, "", nullptr, "expected i32"},
        {R"({"status":2147483648,"message":"ok"})", false, 0, "", nullptr, "expected i32"},
        {R"([200,"ok"])", false, 0, "", nullptr, "invalid length 2, expected struct ApiResponse with 3 elements"},
        {R"({"status":200,"message":"ok"} x)", false, 0, "", nullptr, "trailing characters"},
        {"<html>Bad Gateway</html>", false, 0, "", nullptr, "expected value"},
        {"", false, 0, "", nullptr, "EOF while parsing a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto got = read_api_response(c.body);
        // Must stop the test on a mismatch, because the lines below read either the error or the
        // value and only one of them exists.
        ASSERT_EQ(got.has_value(), c.readable) << (got ? "" : got.error().text());
        if (!c.readable) {
            // Looks for a part of the text, so a row may leave out the position.
            EXPECT_NE(got.error().text().find(c.error), std::string::npos) << got.error().text();
            continue;
        }
        EXPECT_EQ(got->status, c.status);
        EXPECT_EQ(got->message, c.message);
        EXPECT_EQ(got->data.has_value(), c.data != nullptr);
        if (c.data) {
            EXPECT_EQ(json::to_text(*got->data), c.data);
        }
    }
}

TEST(ReadBalanceResponse, ReadsDataAsABalanceRecord) {
    auto got = read_balance_response(
        R"({"status":200,"message":"ok","data":{"balance":5,"getuncountedfee":1,"isoverdue":2,)"
        R"("single_client_maximum_concurrent_quantity":3,"serverlessurl":" `https://g` "}})");
    ASSERT_TRUE(got) << got.error().text();
    ASSERT_TRUE(got->data);
    EXPECT_EQ(got->data->balance, 5);
    // The flag arrives as the integer 2, and any such non-zero example reads as true; the 1.0
    // below is refused because it is not an integer.
    EXPECT_TRUE(got->data->isoverdue);
    EXPECT_EQ(got->data->serverlessurl, " `https://g` ");
    EXPECT_FALSE(read_balance_response(R"({"status":200,"message":"ok","data":{"balance":5,"getuncountedfee":1,)"
                                       R"("isoverdue":1.0,"single_client_maximum_concurrent_quantity":3}})"));
    // An error status with null data is still a readable reply: the result exists, only its record
    // is empty.
    auto no_data = read_balance_response(R"({"status":401,"message":"no","data":null})");
    ASSERT_TRUE(no_data);
    EXPECT_FALSE(no_data->data);
}

TEST(ReadLoginResponse, NeedsTokenAndUser) {
    auto got = read_login_response(R"({"user":{"userid":42,"email":"a@b"},"token":"t"})");
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->token, "t");
    EXPECT_EQ(got->user.email, "a@b");
    // A refused login comes as an envelope without a token, so it fails on the missing field,
    // noticed at the closing brace in column 41.
    auto refused = read_login_response(R"({"status":401,"message":"wrong password"})");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "missing field `token` at line 1 column 41");
}

}  // namespace
}  // namespace lexin::account
