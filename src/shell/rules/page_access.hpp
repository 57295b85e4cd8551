#pragma once

#include <string_view>

namespace lexin::shell {

// The origin the window's page is served from.
inline constexpr std::string_view page_origin = "app://localhost";

// Whether the page in the window labelled `window_label` may call the shell
// service `owner`.`command`. The page is granted what it uses (event listen
// and unlisten, shell open) in the window "main"; everything else, and every
// other window, is refused. The program's own commands are not checked here.
bool page_may_call(std::string_view window_label, std::string_view owner, std::string_view command);

// Whether the window may show `uri`: only the app's own pages.
bool navigation_allowed(std::string_view uri);

}  // namespace lexin::shell
