#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "account/account_endpoint.hpp"
#include "account/http_client.hpp"
#include "runtime/once_cell.hpp"

namespace lexin::account {

// The Authorization value of account calls, "Bearer " and the token, or none.
struct AuthorizationSlot {
    mutable std::shared_mutex lock;
    std::optional<std::string> value;
};

// Every account call goes through this one value, held in the API service
// cell: its FIFO mutex lets one account call out at a time, in arrival
// order. Lock order: the cell first, then the slot's own lock.
struct ApiService {
    std::string base_url;  // the account-service origin; each call appends its path
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<AuthorizationSlot> authorization_header;
};

// "brelvanto-lexinharbour/1.0.0 (WebKitGTK)".
extern const char* const account_user_agent;

// The service for an endpoint, with the shared client's settings: 30 s for a
// whole request, 60 s TCP keep-alive, 100 idle connections, the User-Agent.
std::expected<ApiService, std::string> make_api_service(const AccountEndpoint& endpoint);

// The process-wide cell, made on first use from the run's endpoint; a client
// that cannot be built ends the process. Lock order: never taken while the
// user-state lock is held; the Authorization slot's lock is taken inside it.
const runtime::OnceCell<ApiService>::Handle& api_service();

// Trims the token and stores "Bearer " + token, with its log lines; an empty
// or invalid token leaves the slot as it was. Never fails toward the caller.
// The caller holds the cell.
void set_auth_token(ApiService& service, std::string_view token);

// Whether set_auth_token would store the token: not blank, and a valid header value.
bool is_usable_token(std::string_view token);

// Empties the slot, so no later call carries a signed-out user's token.
void clear_auth_token(ApiService& service);

// Whether the slot holds a value.
bool has_auth_token(const ApiService& service);

// A copy of the slot's value, for callers that must send exactly the value in
// force now (a charge queued for later).
std::optional<std::string> current_authorization(const ApiService& service);

// Starts a request on the service's client carrying the stored Authorization value, if any.
HttpRequest auth_headers(const ApiService& service, std::string_view method, std::string_view url);

}  // namespace lexin::account
