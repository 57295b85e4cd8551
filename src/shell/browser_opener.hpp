#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace lexin::shell {

// Opens `url` in the user's default browser when the opener's pattern admits
// it; gives the refusal or the launch failure as text. Main thread only.
std::expected<void, std::string> open_in_browser(std::string_view url);

}  // namespace lexin::shell
