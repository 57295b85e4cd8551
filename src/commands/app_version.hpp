#pragma once

#include "account/client_version.hpp"
#include "commands/command.hpp"

namespace lexin {

// The application's version, as the configuration and the account client carry it.
inline constexpr const char* app_version = account::application_version;

Reply get_app_version_command(CommandContext& call);

}  // namespace lexin
