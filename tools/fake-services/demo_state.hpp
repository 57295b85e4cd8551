#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/json_text.hpp"

namespace fake_services {

using lexin::json::Json;

// One account of the stand-in's service.
struct Account {
    std::string password;
    Json user;  // the user record of a sign-in answer, as the fixture gives it
    std::int64_t balance = 0;
    std::int64_t getuncountedfee = 0;
    int overdue = 0;
    int single_client_maximum_concurrent_quantity = 1;
    std::optional<Json> serverlessurl;  // none: the stand-in's own origin
    Json serverlessurl_for_version;  // sent as it is, null by default
    std::vector<std::string> tokens;
    Json charges = Json::array();
};

// The state every route answers from: the accounts by e-mail, their tokens and
// balances. Safe to use from any number of server threads.
class DemoState {
public:
    // Reads the fixture: {"users":[{"email","password","userid",...}, ...]};
    // a user's "tokens", when given, are signed in already.
    static std::expected<DemoState, std::string> load(const std::filesystem::path& users_file);

    // From now on every change is written to `file` (in the fixture's form,
    // tokens included), so a later run can load it and go on where this one
    // stopped. Writes it once at once.
    std::expected<void, std::string> keep_in(std::filesystem::path file);

    DemoState(DemoState&& other) noexcept;

    void set_origin(std::string origin);
    const std::string& origin() const { return origin_; }

    // A new random token for the account, or nothing for a wrong pair.
    std::optional<std::string> sign_in(const std::string& email, const std::string& password);
    // The sign-in answer's user record for a token.
    std::optional<Json> user_of(const std::string& token) const;
    // The balance record for a token.
    std::optional<Json> balance_of(const std::string& token) const;
    // Books one charge against the token's account; false for an unknown token.
    bool charge(const std::string& token, const std::string& path, const Json& body);
    // The user id as the program sends it (a text, or an integer's digits).
    std::optional<std::string> userid_text_of(const std::string& token) const;

    Json view() const;
    // {"email", and any of "balance", "getuncountedfee", "overdue",
    // "single_client_maximum_concurrent_quantity", "serverlessurl",
    // "serverlessurl_for_version"}: the account's view after the change.
    std::expected<Json, std::string> set(const Json& values);

private:
    DemoState() = default;
    template <class Accounts>
    static auto find_by_token(Accounts& accounts, const std::string& token) -> decltype(&accounts.begin()->second);
    Json serverlessurl_of(const Account& account) const;
    Json view_of(const Account& account) const;
    // Writes the state to the kept file, if there is one; the caller holds the lock.
    std::expected<void, std::string> save_locked() const;

    mutable std::mutex mutex_;
    std::string origin_;
    std::map<std::string, Account> accounts_;
    std::optional<std::filesystem::path> kept_in_;
};

}  // namespace fake_services
