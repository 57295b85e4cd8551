/*
 * Keeps the demo accounts in memory, keyed by e-mail, and optionally mirrors them to a file.
 * Accounts enter through load, which reads and checks a fixture; after that sign_in adds tokens,
 * and the token is what later lookups and charges find the account by. Public methods that touch
 * the accounts take the one mutex and call private helpers that expect it to be held already, so a
 * helper must not lock again. Changes end in save_locked, which does nothing until keep_in has
 * named a file.
 */
#include "demo_state.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <openssl/rand.h>

#include "runtime/atomic_file.hpp"

namespace fake_services {
namespace {

// Members of a fixture entry that make up the sign-in answer's user record.
constexpr const char* user_members[] = {"userid",        "email",          "selectpagesize", "enorcn",
                                        "gettyornormal", "keywordsorprompt", "workingDirectory"};

// Turns 24 random bytes into 48 hex digits, high half first: byte 0xa7 becomes "a7". Throws when
// the random source fails, so a predictable token is never handed out.
std::string random_token() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a token");
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

// Checks only the members an account cannot do without; the rest fall back to defaults when
// absent. A member of the wrong type makes the JSON library throw, which load catches and reports
// with the file's name.
std::expected<Account, std::string> read_account(const Json& entry) {
    if (!entry.is_object() || !entry.contains("email") || !entry["email"].is_string() ||
        !entry.contains("password") || !entry["password"].is_string() || !entry.contains("userid")) {
        return std::unexpected("each user needs a text email, a text password and a userid");
    }
    Account account;
    account.password = entry["password"];
    account.user = Json::object();
    // Absent members stay absent from the record instead of becoming null. The userid is certain
    // to be there, and check_token and userid_text_of rely on that.
    for (const char* member : user_members) {
        if (entry.contains(member)) account.user[member] = entry[member];
    }
    account.balance = entry.value("balance", std::int64_t{0});
    account.getuncountedfee = entry.value("getuncountedfee", std::int64_t{0});
    // Any non-zero number counts as overdue and is stored as 1, so 5 in the fixture is sent and
    // saved as 1.
    account.overdue = entry.value("isoverdue", 0) != 0 ? 1 : 0;
    account.single_client_maximum_concurrent_quantity = entry.value("single_client_maximum_concurrent_quantity", 1);
    account.tokens = entry.value("tokens", std::vector<std::string>{});
    return account;
}

// The reverse of read_account: a member added there must be written here under the same name, or
// it is lost on the next load. Charges and both serverlessurl values are not written, so a
// reloaded account starts with their defaults.
Json fixture_entry(const std::string& email, const Account& account) {
    Json entry = account.user;
    entry["email"] = email;
    entry["password"] = account.password;
    entry["balance"] = account.balance;
    entry["getuncountedfee"] = account.getuncountedfee;
    entry["isoverdue"] = account.overdue;
    entry["single_client_maximum_concurrent_quantity"] = account.single_client_maximum_concurrent_quantity;
    entry["tokens"] = account.tokens;
    return entry;
}

// The file holds live tokens: the owner's alone.
constexpr unsigned kept_file_mode = 0600;

}  // namespace

std::expected<DemoState, std::string> DemoState::load(const std::filesystem::path& users_file) {
    std::ifstream in(users_file, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + users_file.string());
    Json fixture = Json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), nullptr, false);
    // Parsing without exceptions marks bad JSON as discarded, so broken text and a wrong shape end
    // in the same message.
    if (fixture.is_discarded() || !fixture.contains("users") || !fixture["users"].is_array()) {
        return std::unexpected(users_file.string() + ": expected {\"users\":[...]}");
    }
    DemoState state;
    try {
        for (const Json& entry : fixture["users"]) {
            auto account = read_account(entry);
            if (!account) return std::unexpected(users_file.string() + ": " + account.error());
            // emplace does not overwrite: when two entries share an e-mail, the first one stays.
            state.accounts_.emplace(entry["email"].get<std::string>(), std::move(*account));
        }
    } catch (const Json::exception& error) {
        return std::unexpected(users_file.string() + ": " + error.what());
    }
    return state;
}

// A mutex cannot be moved, so the new object starts with its own. The other object's lock is not
// taken; move a state only before threads share it.
DemoState::DemoState(DemoState&& other) noexcept
    : origin_(std::move(other.origin_)), accounts_(std::move(other.accounts_)), kept_in_(std::move(other.kept_in_)) {}

std::expected<void, std::string> DemoState::keep_in(std::filesystem::path file) {
    std::lock_guard lock(mutex_);
    // The file stays set even if this first write fails, so later changes try to write it again.
    kept_in_ = std::move(file);
    return save_locked();
}

// Rewrites the whole file from all accounts, not just the changed one. With no file set it reports
// success.
std::expected<void, std::string> DemoState::save_locked() const {
    if (!kept_in_) return {};
    Json users = Json::array();
    for (const auto& [email, account] : accounts_) users.push_back(fixture_entry(email, account));
    auto written = lexin::write_file_atomically(*kept_in_, lexin::json::to_text(Json{{"users", users}}) + "\n",
                                                kept_file_mode);
    // Printed here because sign_in, charge and set ignore the result: a failed write does not undo
    // or refuse the change in memory.
    if (!written) std::fprintf(stderr, "fake-services: cannot keep the state: %s\n", written.error().c_str());
    return written;
}

void DemoState::set_origin(std::string origin) {
    std::lock_guard lock(mutex_);
    origin_ = std::move(origin);
}

std::optional<std::string> DemoState::sign_in(const std::string& email, const std::string& password) {
    std::lock_guard lock(mutex_);
    auto found = accounts_.find(email);
    if (found == accounts_.end() || found->second.password != password) return std::nullopt;
    // Tokens add up: signing in twice leaves both tokens valid.
    found->second.tokens.push_back(random_token());
    save_locked();
    return found->second.tokens.back();
}

// One body serves const and non-const callers: the return type follows the map, giving a const
// Account* to the readers and an Account* to charge. The caller holds the lock for as long as it
// uses the pointer.
template <class Accounts>
auto DemoState::find_by_token(Accounts& accounts, const std::string& token) -> decltype(&accounts.begin()->second) {
    for (auto& [email, account] : accounts) {
        for (const std::string& held : account.tokens) {
            if (held == token) return &account;
        }
    }
    return nullptr;
}

// Falls back to the origin only when no value was ever set; a null given through set is a value
// and is sent as null.
Json DemoState::serverlessurl_of(const Account& account) const {
    return account.serverlessurl.value_or(Json(origin_));
}

std::optional<Json> DemoState::user_of(const std::string& token) const {
    std::lock_guard lock(mutex_);
    const Account* account = find_by_token(accounts_, token);
    if (account == nullptr) return std::nullopt;
    // Returns a copy, so the caller can use it after the lock is released.
    return account->user;
}

std::optional<Json> DemoState::balance_of(const std::string& token) const {
    std::lock_guard lock(mutex_);
    const Account* account = find_by_token(accounts_, token);
    if (account == nullptr) return std::nullopt;
    return Json{{"balance", account->balance},
                {"getuncountedfee", account->getuncountedfee},
                {"isoverdue", account->overdue},
                {"serverlessurl", serverlessurl_of(*account)},
                {"serverlessurl_for_version", account->serverlessurl_for_version},
                {"single_client_maximum_concurrent_quantity", account->single_client_maximum_concurrent_quantity}};
}

// Takes 1 off whatever the path or body, without looking at the balance first: a balance of 0
// becomes -1. The body and path are kept so that view can show what was charged.
bool DemoState::charge(const std::string& token, const std::string& path, const Json& body) {
    std::lock_guard lock(mutex_);
    Account* account = find_by_token(accounts_, token);
    if (account == nullptr) return false;
    account->balance -= 1;
    account->charges.push_back(Json{{"body", body}, {"path", path}});
    save_locked();
    return true;
}

std::optional<std::string> DemoState::userid_text_of(const std::string& token) const {
    std::lock_guard lock(mutex_);
    const Account* account = find_by_token(accounts_, token);
    if (account == nullptr) return std::nullopt;
    const Json& userid = account->user["userid"];
    // dump would put quotes around a text, so texts are taken as they are: both "42" and 42 give
    // the text 42.
    return userid.is_string() ? userid.get<std::string>() : userid.dump();
}

Json DemoState::view_of(const Account& account) const {
    return Json{{"balance", account.balance},
                {"charges", account.charges},
                {"getuncountedfee", account.getuncountedfee},
                {"overdue", account.overdue},
                {"serverlessurl", serverlessurl_of(account)},
                {"serverlessurl_for_version", account.serverlessurl_for_version},
                {"single_client_maximum_concurrent_quantity", account.single_client_maximum_concurrent_quantity},
                {"tokens", account.tokens},
                {"user", account.user}};
}

Json DemoState::view() const {
    std::lock_guard lock(mutex_);
    Json users = Json::object();
    for (const auto& [email, account] : accounts_) users[email] = view_of(account);
    return Json{{"users", users}};
}

std::expected<Json, std::string> DemoState::set(const Json& values) {
    if (!values.is_object() || !values.contains("email") || !values["email"].is_string()) {
        return std::unexpected("expected an object with a text email");
    }
    std::lock_guard lock(mutex_);
    auto found = accounts_.find(values["email"].get<std::string>());
    if (found == accounts_.end()) return std::unexpected("no such user");
    // Edits go into a copy that replaces the account only after all members have passed. With a
    // balance of 5 and an overdue of "x", the call fails and the old balance stays.
    Account changed = found->second;
    for (const auto& [key, value] : values.items()) {
        if (key == "email") continue;
        if (key == "serverlessurl") {
            changed.serverlessurl = value;
        } else if (key == "serverlessurl_for_version") {
            // Both serverlessurl members take any JSON value, so they must be handled before the
            // integer check below.
            changed.serverlessurl_for_version = value;
        } else if (!value.is_number_integer()) {
            return std::unexpected("expected an integer for " + key);
        } else if (key == "balance") {
            changed.balance = value.get<std::int64_t>();
        } else if (key == "getuncountedfee") {
            changed.getuncountedfee = value.get<std::int64_t>();
        } else if (key == "overdue") {
            changed.overdue = value.get<std::int64_t>() != 0 ? 1 : 0;
        } else if (key == "single_client_maximum_concurrent_quantity") {
            changed.single_client_maximum_concurrent_quantity = value.get<int>();
        } else {
            return std::unexpected("unknown member " + key);
        }
    }
    found->second = std::move(changed);
    save_locked();
    return view_of(found->second);
}

}  // namespace fake_services
