/*
 * Checks how a token becomes an Authorization value and how requests are put together before
 * anything is sent. The token passes through the service's slot: setting it trims, checks and
 * stores it, building headers reads it, and clearing empties it. The request builder's steps take
 * a request and return it, with any failure carried along inside. No test here sends a request, so
 * the service needs no HTTP client.
 */
#include <gtest/gtest.h>

#include "account/api_service.hpp"
#include "account_fixtures.hpp"

namespace lexin::account {
namespace {

using testing::captured_output;

// The client is null, so this service is good for slot and header work but not for sending. Each
// call makes a new slot, which keeps a token from leaking into the next case.
ApiService offline_service() { return ApiService{"https://127.0.0.1:9", nullptr, std::make_shared<AuthorizationSlot>()}; }

std::optional<std::string> slot_value(const ApiService& service) { return current_authorization(service); }

struct TokenCase {
    const char* name;
    std::string token;
    std::optional<std::string> stored;  // none: the earlier value stays
    std::string line;
};

// The reported position counts from 0 in the whole header value, prefix included: "Bearer " takes
// 7 bytes and "CANARYa" another 7, so the line feed is at 14. The length counts the bytes of the
// trimmed token alone, which makes "t\xc3\xa9" 3 long.
TEST(SetAuthToken, StoresTheTrimmedTokenOrKeepsTheEarlierValue) {
    const TokenCase cases[] = {
        {"blanks around", "  abc  ", "Bearer abc", "[DEBUG] Auth token set successfully, length: 3\n"},
        {"empty", "", std::nullopt, "[WARN] Attempted to set empty auth token\n"},
        {"all blanks", " \t\n ", std::nullopt, "[WARN] Attempted to set empty auth token\n"},
        {"tab inside", "a\tb", "Bearer a\tb", "[DEBUG] Auth token set successfully, length: 3\n"},
        {"line feed inside", "CANARYa\nb", std::nullopt,
         "[ERROR] Failed to create authorization header: invalid HTTP header value: byte 10 at position 14. "
         "Token length: 9\n"},
        {"carriage return inside", "CANARYa\rb", std::nullopt,
         "[ERROR] Failed to create authorization header: invalid HTTP header value: byte 13 at position 14. "
         "Token length: 9\n"},
        {"delete byte", "CANARY\x7f", std::nullopt,
         "[ERROR] Failed to create authorization header: invalid HTTP header value: byte 127 at position 13. "
         "Token length: 7\n"},
        {"bytes of 128 and above", "t\xc3\xa9", "Bearer t\xc3\xa9", "[DEBUG] Auth token set successfully, length: 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApiService service = offline_service();
        // Gives the slot a known value outside the capture, so a refused token can be seen to
        // leave it in place and this call's own log line stays out of the comparison.
        set_auth_token(service, "earlier");
        const std::string out = captured_output([&] { set_auth_token(service, c.token); });
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(slot_value(service), c.stored ? c.stored : std::optional<std::string>("Bearer earlier"));
        EXPECT_EQ(out.find("CANARY"), std::string::npos) << "no part of a token is logged";
    }
}

TEST(AuthHeaders, CarryTheStoredValueOnlyWhenThereIsOne) {
    ApiService service = offline_service();
    HttpRequest bare = auth_headers(service, "POST", "https://127.0.0.1:9/api/client_getbalance");
    EXPECT_FALSE(has_header(bare, "Authorization"));
    captured_output([&] { set_auth_token(service, "tok"); });
    HttpRequest carried = auth_headers(service, "POST", "https://127.0.0.1:9/api/client_getbalance");
    // A size of exactly one also shows that no Content-Type is added at this stage; that is left
    // to the body helpers.
    ASSERT_EQ(carried.headers.size(), 1u);
    EXPECT_EQ(carried.headers[0], (std::pair<std::string, std::string>{"Authorization", "Bearer tok"}));
    clear_auth_token(service);
    EXPECT_FALSE(has_header(auth_headers(service, "POST", "https://127.0.0.1:9/x"), "Authorization"));
}

TEST(RequestBuilder, AddsOneContentTypeAndRefusesBadValuesBeforeTheSend) {
    // Adding the type twice must not give two headers, since a later step cannot know whether an
    // earlier one set it.
    HttpRequest request = add_json_content_type(add_json_content_type(start_request("POST", "https://h/x")));
    EXPECT_EQ(request.headers.size(), 1u);
    // The header name is matched without regard to case, so the lower-case one counts as already
    // present.
    request = set_json_body(add_header(start_request("POST", "https://h/x"), "content-type", "text/plain"),
                            json::Json{{"version", "1.0.9"}});
    EXPECT_EQ(request.headers.size(), 1u) << "a Content-Type of the request's own is kept";
    EXPECT_EQ(request.body, R"({"version":"1.0.9"})");

    // Passed through as it is, the CR LF would end this header and start a second one. The refusal
    // leaves the header list empty and sets `error`.
    HttpRequest bad = add_authorization_header(start_request("GET", "https://h/x"), "Bearer a\r\nX-Injected: 1");
    ASSERT_TRUE(bad.error);
    EXPECT_TRUE(bad.headers.empty());
    EXPECT_EQ(add_json_content_type(bad).error, bad.error) << "a failed builder is passed on unchanged";
    // The address is checked when the request is started: text that is no URL and the file scheme
    // fail, while plain http is accepted.
    EXPECT_TRUE(start_request("GET", "not a url").error);
    EXPECT_TRUE(start_request("GET", "file:///etc/passwd").error);
    EXPECT_FALSE(start_request("POST", "http://127.0.0.1:8080/normal").error);
}

}  // namespace
}  // namespace lexin::account
