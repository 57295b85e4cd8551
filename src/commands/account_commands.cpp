/*
 * Adapts page calls to the account functions and passes their replies back unchanged. Just login
 * and authenticate read an argument, and both hand it on as unparsed JSON.
 */
#include "commands/account_commands.hpp"

#include "account/client_version.hpp"
#include "account/session.hpp"
#include "account/sign_in.hpp"

namespace lexin {

Reply login_command(CommandContext& call) {
    // This read fails only when the key is missing; a null or a number passes through, so the
    // account code has to judge the content.
    auto credentials = call.args.value("credentials");
    if (!credentials) return std::unexpected(credentials.error());
    return account::login(call.app, *credentials);
}

Reply logout_command(CommandContext& call) { return account::logout(call.app); }

Reply get_user_command(CommandContext&) { return account::get_user(); }

Reply check_login_command(CommandContext&) { return account::check_login(); }

Reply get_balance_command(CommandContext&) { return account::balance_command(); }

Reply authenticate_command(CommandContext& call) {
    auto credentials = call.args.value("credentials");
    if (!credentials) return std::unexpected(credentials.error());
    return account::authenticate(*credentials);
}

Reply check_overdue_command(CommandContext&) { return account::check_overdue(); }

Reply client_version_command(CommandContext&) { return account::client_version(); }

}  // namespace lexin
