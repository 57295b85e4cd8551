/*
 * Checks which JSON shapes find_credentials accepts as a sign-in and how it words a refusal. Both
 * tests walk a table of JSON texts, parse each one and hand the value over. The first table pins
 * the exact outcome, found or refused. The second expects a refusal for every entry and searches
 * its text for pieces of the input, which is why the values there are distinctive markers.
 */
#include <gtest/gtest.h>

#include "account/sign_in.hpp"

namespace lexin::account {
namespace {

using json::Json;

struct CredentialsCase {
    const char* credentials;
    const char* found;  // "email|password", or the failure text
};

// An object under email is followed when it holds the pair itself. An object such as {"x":1} is
// not: with an object as the password too, both count as missing, but beside a text password it is
// an invalid email. Spaces are kept and an empty password is accepted.
TEST(FindCredentials, FollowsTheWrappersAndNamesEveryFault) {
    const CredentialsCase cases[] = {
        {R"({"email":"a@b","password":"pw"})", "a@b|pw"},
        {R"({"credentials":{"email":"a@b","password":"pw"}})", "a@b|pw"},
        {R"({"credentials":{"credentials":{"email":"a@b","password":"pw"}}})", "a@b|pw"},
        {R"({"email":{"email":"a@b","password":"pw"}})", "a@b|pw"},
        {R"({"email":{"x":1},"password":{"y":2}})", "Invalid login parameters: missing `email` and `password`"},
        {R"({"email":" a@b ","password":""})", " a@b |"},
        {R"("a@b")", "Invalid login parameters: expected an object with `email` and `password`, found a text"},
        {"42", "Invalid login parameters: expected an object with `email` and `password`, found a number"},
        {"null", "Invalid login parameters: expected an object with `email` and `password`, found null"},
        {"{}", "Invalid login parameters: expected an object with `email` and `password`, found an empty object"},
        {R"({"password":"CANARY","user":{"password":"CANARY","n":1}})", "Invalid login parameters: missing `email`"},
        {R"({"credentials":[{"password":"CANARY"}]})",
         "Invalid login parameters: expected an object with `email` and `password`, found an array"},
        {R"({"email":"a@b","Password":"CANARY"})", "Invalid login parameters: missing `password`"},
        {R"({"email":7,"password":"CANARY"})", "Invalid email"},
        {R"({"email":{"x":1},"password":"CANARY"})", "Invalid email"},
        {R"({"email":"a@b","password":7})", "Invalid password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.credentials);
        auto found = find_credentials(Json::parse(c.credentials));
        // The bar keeps an empty password visible: " a@b " with "" becomes " a@b |".
        const std::string got = found ? found->email + "|" + found->password : found.error();
        EXPECT_EQ(got, c.found);
    }
}

// However the password is spelled, wrapped or nested, a refusal shows none of
// the values given: not the password, not a piece of it, not the e-mail.
TEST(FindCredentials, ARefusalHoldsNoValueGiven) {
    // Keys are matched with their case, a string holding JSON is not parsed a second time, and
    // login is not a wrapper that is followed.
    const char* cases[] = {
        R"({"email":"who@x","Password":"CANARY-pw-51"})",
        R"({"email":"who@x","PASSWORD":"CANARY-pw-51"})",
        R"("{\"email\":\"who@x\",\"password\":\"CANARY-pw-51\"}")",
        R"(["who@x","CANARY-pw-51"])",
        R"({"credentials":{"email":"who@x","pass":"CANARY-pw-51"}})",
        R"({"email":{"email":"who@x","Password":"CANARY-pw-51"},"password":{"p":"CANARY-pw-51"}})",
        R"({"email":{"user":{"email":"who@x","secret":"CANARY-pw-51"}},"password":{"a":1}})",
        R"({"login":{"email":"who@x","password":"CANARY-pw-51"}})",
    };
    for (const char* credentials : cases) {
        SCOPED_TRACE(credentials);
        auto found = find_credentials(Json::parse(credentials));
        // error() may only be called on a refusal, so an accepted entry has to end the test here.
        ASSERT_FALSE(found.has_value());
        EXPECT_EQ(found.error().rfind("Invalid login parameters: ", 0), 0U);
        EXPECT_EQ(found.error().find("CANARY"), std::string::npos);
        EXPECT_EQ(found.error().find("pw-51"), std::string::npos);
        EXPECT_EQ(found.error().find("who@x"), std::string::npos);
    }
}

}  // namespace
}  // namespace lexin::account
