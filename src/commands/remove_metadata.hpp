#pragma once

#include "commands/command.hpp"

namespace lexin {

// The stored generation record of a picture without generated results.
json::Json reset_record();

// remove_metadata: overwrites the picture's stored record with the reset
// record (its visible title, description and keywords stay) and clears its row.
Reply remove_metadata_command(CommandContext& call);

}  // namespace lexin
