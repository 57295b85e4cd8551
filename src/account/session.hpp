#pragma once

#include <expected>
#include <string>

#include "app_handle/app_handle.hpp"
#include "json/json_text.hpp"

namespace lexin::account {

using AccountReply = std::expected<json::Json, std::string>;

// The user's six view members; the guest object while there is no token.
json::Json get_user();

// false when no user is held; else the balance values with `logged_in`, or
// `balance_error` when the balance request fails. "No token found" when a
// user is held without a token. Like the `get_balance` command, its balance
// request waits for the charges queued before it.
AccountReply check_login();

// The overdue flag of the user state (absent: false).
json::Json check_overdue();

// Deletes the token (keychain item and file), empties the Authorization
// value once the account calls queued before have gone out, then empties the
// user state and its store. Fails only when the token file cannot be removed.
AccountReply logout(AppHandle& app);

// Asks the service whether the token in `credentials` ({token} or
// {credentials:{token}}) is valid; keeps a refreshed token it hands out.
AccountReply authenticate(const json::Json& credentials);

// The `get_balance` command: fetches the balance with the current token and
// copies it into the user state (not saved).
AccountReply balance_command();

}  // namespace lexin::account
