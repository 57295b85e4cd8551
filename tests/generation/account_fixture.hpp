#pragma once

#include <optional>
#include <string>

#include "account/auth_service.hpp"
#include "account/user_state_store.hpp"

namespace fixtures {

// What a generation reads of the account, set straight into its cells.
struct Account {
    bool overdue = false;
    bool user = true;
    const char* address = "https://127.0.0.1:1";  // nothing listens there; null: none
    bool token = true;
};

inline void set_account(const Account& account) {
    {
        auto state = lexin::account::user_state()->lock();
        *state = {};
        if (account.overdue) state->is_overdue = true;
        // Whole strings moved in: assigning the literals in place made GCC 12
        // at -O3 report a false overlap (-Wrestrict) inside std::string.
        if (account.user) state->user_id = std::string("7");
        if (account.address) state->serverlessurl = std::string(account.address);
    }
    lexin::account::auth_service()->lock()->token =
        account.token ? std::optional<std::string>("t0ken") : std::nullopt;
}

}  // namespace fixtures
