#pragma once

#include "commands/command.hpp"

namespace lexin {

// Starts the named command as a task of its own on the worker pool and
// answers true; answers false for a name that is none of the commands (the
// caller then fails the call with "Command NAME not found"). Never waits.
bool dispatch_command(CommandCall call);

// Runs `body` for the call as a task of its own on the worker pool: the
// body's value or error text becomes the call's one reply; a body that
// throws still gets exactly one failure reply. Never waits.
void start_command_task(CommandBody body, CommandCall call);

// The failure text for a name that is none of the commands.
std::string command_not_found(const std::string& name);

}  // namespace lexin
