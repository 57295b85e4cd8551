/*
 * Answers the account service's requests out of the shared demo state. A request's path is looked
 * up in one table, whose row names the method it must use and the handler to run. The handlers
 * check the body or the bearer token, let DemoState do the locking and the bookkeeping, and wrap
 * the outcome as an Answer. A path outside the table gives no answer, which leaves the request to
 * the caller.
 */
#include "account_routes.hpp"

#include <array>
#include <string_view>

namespace fake_services {
namespace {

constexpr std::string_view latest_client_version = "1.0.9";

Answer refused_token() { return envelope(401, "Invalid token"); }

// A body that does not parse, or is not an object, becomes null; has_text then finds no member in
// it and the handler answers 400 instead of throwing.
Json json_object_body(const httplib::Request& request) {
    Json body = Json::parse(request.body, nullptr, false);
    return body.is_object() ? body : Json();
}

bool has_text(const Json& body, const char* member) { return body.contains(member) && body[member].is_string(); }

Answer sign_in(DemoState& state, const httplib::Request& request) {
    Json body = json_object_body(request);
    if (!has_text(body, "email") || !has_text(body, "password")) return envelope(400, "Bad request");
    auto token = state.sign_in(body["email"], body["password"]);
    if (!token) return envelope(401, "Invalid email or password");
    // The user lookup can be dereferenced unchecked: the token was stored a moment ago and
    // DemoState does not remove tokens.
    return json_answer(200, Json{{"token", *token}, {"user", *state.user_of(*token)}});
}

Answer balance(DemoState& state, const httplib::Request& request) {
    auto record = state.balance_of(bearer_token(request));
    return record ? envelope(200, "success", *record) : refused_token();
}

Answer charge(DemoState& state, const httplib::Request& request) {
    Json body = json_object_body(request);
    if (!has_text(body, "filename") || !has_text(body, "userid")) return envelope(400, "Bad request");
    // The path is booked with the charge, since five routes share this handler.
    return state.charge(bearer_token(request), request.path, body) ? envelope(200, "success") : refused_token();
}

Answer check_token(DemoState& state, const httplib::Request& request) {
    auto user = state.user_of(bearer_token(request));
    return user ? envelope(200, "success", Json{{"userid", (*user)["userid"]}}) : refused_token();
}

Answer latest_version(DemoState&, const httplib::Request&) {
    return envelope(200, "success", Json{{"latestclientversion", latest_client_version}});
}

struct AccountRoute {
    std::string_view method;
    std::string_view path;
    Answer (*answer)(DemoState&, const httplib::Request&);
};

constexpr std::array<AccountRoute, 9> routes = {{
    {"POST", "/auth/login", sign_in},
    {"POST", "/api/client_getbalance", balance},
    {"POST", "/api/client_insertdeductions", charge},
    {"POST", "/api/client_insertdeductions_getty", charge},
    {"POST", "/api/client_insertdeductions_prompt", charge},
    {"POST", "/api/client_insertNormalEnhancedDeductions", charge},
    {"POST", "/api/client_insertdeductions_getty_enhanced", charge},
    {"GET", "/api/client_authenticateToken", check_token},
    {"POST", "/api/client_getsetting_latestclientversion", latest_version},
}};

}  // namespace

std::optional<Answer> answer_account(DemoState& state, const httplib::Request& request) {
    for (const AccountRoute& route : routes) {
        if (request.path != route.path) continue;
        // Paths in the table are unique, so a wrong method can be refused without trying later
        // rows.
        if (request.method != route.method) return envelope(405, "Method not allowed");
        return route.answer(state, request);
    }
    return std::nullopt;
}

}  // namespace fake_services
