#pragma once

#include "commands/command.hpp"

namespace lexin {

// save_single_image: saves a result (an edited one, from the edit dialog)
// into the picture and its row.
Reply save_single_image_command(CommandContext& call);

}  // namespace lexin
