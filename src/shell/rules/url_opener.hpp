#pragma once

#include <string_view>

namespace lexin::shell {

// Whether the URL opener hands `url` to the default browser: only mail,
// telephone and web addresses, matched from the first character.
bool url_opener_allows(std::string_view url);

}  // namespace lexin::shell
