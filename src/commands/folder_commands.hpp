#pragma once

#include "commands/command.hpp"

namespace lexin {

// Shows the folder picker and answers the chosen folder's supported pictures.
Reply open_folder_command(CommandContext& call);

// Answers the supported pictures of the folder the page already holds.
Reply reload_folder_command(CommandContext& call);

}  // namespace lexin
