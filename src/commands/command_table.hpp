#pragma once

#include <map>
#include <string_view>

#include "commands/command.hpp"

namespace lexin {

// The 36 commands of the page, by exact name.
const std::map<std::string_view, CommandBody>& command_table();

}  // namespace lexin
