#pragma once

#include <expected>
#include <string>

#include "app_handle/app_handle.hpp"
#include "json/json_text.hpp"

namespace lexin::account {

struct Credentials {
    std::string email;
    std::string password;
};

// Finds the e-mail and password in the command's `credentials` value: the
// pair itself, or the pair wrapped in a `credentials` member or an `email`
// member, at any depth. Failure texts name the problem and hold none of the
// values given, so no spelling or nesting of a password can echo it.
std::expected<Credentials, std::string> find_credentials(const json::Json& credentials);

// The `login` command: signs in, keeps the token, fills and saves the user
// state and fetches the balance. Gives {success, and the four balance
// values when the balance request succeeded} or a failure text.
std::expected<json::Json, std::string> login(AppHandle& app, const json::Json& credentials);

}  // namespace lexin::account
