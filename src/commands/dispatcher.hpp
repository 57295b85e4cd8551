#pragma once

#include "commands/command.hpp"

namespace lexin {

// Starts the named command as a task of its own on the worker pool and
// answers true; answers false for a name that is none of the commands (the
// caller then fails the call with "Command NAME not found"). Never waits.
bool dispatch_command(CommandCall call);

// The failure text for a name that is none of the commands.
std::string command_not_found(const std::string& name);

}  // namespace lexin
