#pragma once

#include "commands/command.hpp"

namespace lexin {

// get_iptc: empties the library and imports every picture of `filePaths`.
Reply get_iptc_command(CommandContext& call);

// remove_metadata: resets the picture's stored record; its `json` argument is
// read and not used.
Reply remove_metadata_command(CommandContext& call);

}  // namespace lexin
