#pragma once

#include "commands/command.hpp"

namespace lexin {

// Removes the temporary copy of one picture (singleOrAll 0) or every
// temporary copy in a folder (any other value).
Reply delete_temp_file_command(CommandContext& call);

// Renames every picture of the library to the SHA-1 of its stored path.
Reply rename_sha_command(CommandContext& call);

}  // namespace lexin
