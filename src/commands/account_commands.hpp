/*
 * Declares the account command bodies, all with the CommandBody signature so that the command
 * table can hold their addresses under the page's names.
 */
#pragma once

#include "commands/command.hpp"

namespace lexin {

Reply login_command(CommandContext& call);
Reply logout_command(CommandContext& call);
Reply get_user_command(CommandContext& call);
Reply check_login_command(CommandContext& call);
Reply get_balance_command(CommandContext& call);
Reply authenticate_command(CommandContext& call);
Reply check_overdue_command(CommandContext& call);
Reply client_version_command(CommandContext& call);

}  // namespace lexin
