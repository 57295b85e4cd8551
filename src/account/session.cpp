/*
 * Answers the account commands from three shared cells, each behind its own lock: the auth service
 * with the stored token, the API service with the HTTP client and its Authorization value, and the
 * user state. Balance requests first copy the stored token into the API service, then send, then
 * copy the result into the user state. Where two locks are held at once, the user state is taken
 * last; taking it first elsewhere could deadlock.
 */
#include "account/session.hpp"

#include "account/api_response.hpp"
#include "account/api_service.hpp"
#include "account/auth_service.hpp"
#include "account/balance.hpp"
#include "account/charges.hpp"
#include "account/user_state_store.hpp"
#include "runtime/log.hpp"

namespace lexin::account {

using json::Json;

namespace {

void debug(const std::string& text) { log::line(log::Stream::output, text); }

// Returns a copy: the lock ends with this statement, so the stored token may have changed by the
// time the caller uses it.
std::optional<std::string> current_token() { return auth_service()->lock()->token; }

std::optional<std::string> current_user_id() { return user_state()->lock()->user_id; }

// A balance shown after a run of generations must count the pictures just
// saved, whose charges may still wait their turn; a service slow to answer
// them delays the balance by one request's time limit at most.
constexpr auto charges_counted_limit = std::chrono::seconds(30);

// An outer `token` wins even when unusable: {"token": 5, "credentials": {"token": "a"}} gives
// "Invalid token" without trying the inner one. Only one level of wrapping is opened.
std::expected<std::string, std::string> token_in(const Json& credentials) {
    if (!credentials.is_object() || credentials.empty())
        return std::unexpected(std::string("Invalid authenticate parameters"));
    const Json* holder = &credentials;
    if (!credentials.contains("token")) {
        auto inner = credentials.find("credentials");
        if (inner == credentials.end()) return std::unexpected(std::string("Invalid authenticate parameters"));
        holder = &*inner;
    }
    if (!holder->is_object()) return std::unexpected(std::string("Invalid token"));
    auto token = holder->find("token");
    if (token == holder->end() || !token->is_string()) return std::unexpected(std::string("Invalid token"));
    return token->get<std::string>();
}

}  // namespace

Json get_user() {
    // Held until the view is built. Logout deletes the token before it clears the user, so a call
    // landing between those steps gets the guest view, not the leftover user.
    auto auth = auth_service()->lock();
    if (!auth->token) return user_view(UserState{});
    return user_view(*user_state()->lock());
}

AccountReply check_login() {
    debug("[DEBUG] check_login called");
    const auto user_id = current_user_id();
    if (!user_id) {
        debug("[DEBUG] check_login: no user_id found, returning false");
        return Json(false);
    }
    debug("[DEBUG] check_login: user_id found: " + *user_id);
    const auto token = current_token();
    if (!token) return std::unexpected(std::string("No token found"));
    wait_for_earlier_charges(charges_counted_limit);
    set_auth_token(*api_service()->lock(), *token);
    // Starts as an error only so that it can be assigned inside the block, whose end frees the API
    // service before the user state is locked.
    std::expected<BalanceData, std::string> balance = std::unexpected(std::string());
    {
        auto service = api_service()->lock();
        balance = get_balance(*service);
    }
    if (!balance) {
        debug("[DEBUG] check_login: get_balance failed but user_id exists, treating as logged in: " + balance.error());
        // A failed balance request is still a successful reply, so a network fault does not look
        // like a sign-out.
        return Json{{"balance_error", balance.error()}, {"logged_in", true}};
    }
    copy_balance(*user_state()->lock(), *balance, BalanceCopy::without_concurrency, "");
    debug("[DEBUG] check_login: success, balance: " + std::to_string(balance->balance) +
          ", is_overdue: " + (balance->isoverdue ? "true" : "false"));
    Json result = balance_view(*balance, BalanceCopy::without_concurrency);
    result["logged_in"] = true;
    return result;
}

Json check_overdue() { return Json(user_state()->lock()->is_overdue.value_or(false)); }

AccountReply logout(AppHandle& app) {
    {
        // This lock ends before the API service is awaited, which can take as long as a request in
        // progress. A failed delete returns here with the Authorization value and user state
        // untouched.
        auto auth = auth_service()->lock();
        if (auto deleted = delete_token(*auth); !deleted) return std::unexpected(std::move(deleted.error()));
    }
    // Taken in turn, so calls queued before the sign-out still go out with
    // their token, and none after it carries the signed-out user's.
    clear_auth_token(*api_service()->lock());
    clear_user_state(app);
    return Json{{"success", true}};
}

AccountReply authenticate(const Json& credentials) {
    auto token = token_in(credentials);
    if (!token) return std::unexpected(std::move(token.error()));
    std::optional<std::string> refreshed;
    bool valid = false;
    {
        auto service = api_service()->lock();
        // The token being checked travels in this request's own header; the shared Authorization
        // value changes only if a refreshed token comes back.
        HttpRequest request = add_authorization_header(
            start_request("GET", service->base_url + "/api/client_authenticateToken"), "Bearer " + *token);
        auto reply = service->client->send(request);
        if (!reply) return std::unexpected(std::move(reply.error()));
        auto envelope = read_api_response(reply->body);
        if (!envelope) return std::unexpected(envelope.error().text());
        // This is the status inside the reply body, not the HTTP one. A body status of 401 gives
        // {"isValid": false}, while a failed send or an unreadable body gives an error.
        valid = envelope->status == 200;
        if (valid && envelope->data && envelope->data->is_object()) {
            auto member = envelope->data->find("token");
            // An unusable token would leave the earlier one in force as the header.
            if (member != envelope->data->end() && member->is_string() && is_usable_token(member->get<std::string>()))
                refreshed = member->get<std::string>();
        }
        if (refreshed) debug("[DEBUG] authenticate: Saving refreshed token");
    }
    if (refreshed) {
        {
            auto auth = auth_service()->lock();
            // Saved before it is put in force: if saving fails, the client keeps its earlier token
            // and the caller gets the error, even though the service accepted the token.
            if (auto saved = save_token(*auth, *refreshed); !saved) return std::unexpected(std::move(saved.error()));
        }
        set_auth_token(*api_service()->lock(), *refreshed);
    }
    return Json{{"isValid", valid}};
}

AccountReply balance_command() {
    const auto token = current_token();
    // Tested before the user, unlike in check_login: with neither held, this is an error where
    // check_login answers false.
    if (!token) return std::unexpected(std::string("No token found"));
    if (!current_user_id()) return std::unexpected(std::string("No user ID found"));
    wait_for_earlier_charges(charges_counted_limit);
    set_auth_token(*api_service()->lock(), *token);
    auto service = api_service()->lock();
    auto balance = get_balance(*service);
    if (!balance) return std::unexpected(std::move(balance.error()));
    copy_balance(*user_state()->lock(), *balance, BalanceCopy::with_concurrency,
                 "[DEBUG] get_balance command - Using serverlessurl: ");
    return balance_view(*balance, BalanceCopy::with_concurrency);
}

}  // namespace lexin::account
