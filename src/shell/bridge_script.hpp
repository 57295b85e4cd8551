#pragma once

#include <string>
#include <string_view>

namespace lexin::shell {

// The name of the script message channel between the page and the shell.
inline constexpr const char* bridge_channel = "lexin";

// The script injected at document start into the top frame: it defines the
// frozen global `__LEXIN__` (invoke, listen, convertFileSrc, open) and the
// event delivery function. Every message carries `run_key`, which frames
// without the script cannot know.
std::string bridge_script(std::string_view run_key);

}  // namespace lexin::shell
