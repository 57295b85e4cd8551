#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_error.hpp"
#include "json/json_text.hpp"

namespace lexin::account {

// What the program knows of the signed-in account during a run. Every field
// may be absent; all absent is the signed-out (guest) state.
struct UserState {
    std::optional<std::string> user_id;
    std::optional<std::string> email;
    std::optional<std::int64_t> balance;
    std::optional<bool> is_overdue;
    std::optional<std::int64_t> getuncountedfee;
    std::optional<std::string> serverlessurl;
    std::optional<std::int32_t> single_client_maximum_concurrent_quantity;
    std::optional<std::int32_t> selectpagesize;
    std::optional<std::int32_t> enorcn;
    std::optional<std::int32_t> gettyornormal;
    std::optional<std::int32_t> keywordsorprompt;
    std::optional<std::string> workingDirectory;

    bool operator==(const UserState&) const = default;
};

// The saved text form: one compact object with the twelve keys in declared
// order, absent fields as null.
std::string user_state_text(const UserState& state);

// Reads the saved text form (object in any member order, or the array of all
// twelve values); a repeated member, a value of the wrong kind or anything
// after the value makes it unreadable.
json::JsonResult<UserState> read_user_state(std::string_view text);

// What the page sees of the user: the six view members with their defaults
// for absent fields. The default-constructed state gives the guest object.
json::Json user_view(const UserState& state);

// Sets the account values the balance request brings (balance, uncounted
// fee, overdue flag, concurrency allowance, generation address) to absent.
void forget_account_values(UserState& state);

}  // namespace lexin::account
