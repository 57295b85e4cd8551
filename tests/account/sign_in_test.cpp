#include <gtest/gtest.h>

#include "account/sign_in.hpp"

namespace lexin::account {
namespace {

using json::Json;

struct CredentialsCase {
    const char* credentials;
    const char* found;  // "email|password", or the failure text
};

TEST(FindCredentials, FollowsTheWrappersAndNamesEveryFault) {
    const CredentialsCase cases[] = {
        {R"({"email":"a@b","password":"pw"})", "a@b|pw"},
        {R"({"credentials":{"email":"a@b","password":"pw"}})", "a@b|pw"},
        {R"({"credentials":{"credentials":{"email":"a@b","password":"pw"}}})", "a@b|pw"},
        {R"({"email":{"email":"a@b","password":"pw"}})", "a@b|pw"},
        {R"({"email":{"x":1},"password":{"y":2}})", "Invalid login parameters: {\"x\":1}"},
        {R"({"email":" a@b ","password":""})", " a@b |"},
        {R"("a@b")", "Invalid login parameters: \"a@b\""},
        {"42", "Invalid login parameters: 42"},
        {"null", "Invalid login parameters: null"},
        {"{}", "Invalid login parameters: {}"},
        {R"({"password":"CANARY","user":{"password":"CANARY","n":1}})",
         "Invalid login parameters: {\"user\":{\"n\":1}}"},
        {R"({"credentials":[{"password":"CANARY"}]})", "Invalid login parameters: [{}]"},
        {R"({"email":7,"password":"CANARY"})", "Invalid email"},
        {R"({"email":{"x":1},"password":"CANARY"})", "Invalid email"},
        {R"({"email":"a@b","password":7})", "Invalid password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.credentials);
        auto found = find_credentials(Json::parse(c.credentials));
        const std::string got = found ? found->email + "|" + found->password : found.error();
        EXPECT_EQ(got, c.found);
    }
}

}  // namespace
}  // namespace lexin::account
