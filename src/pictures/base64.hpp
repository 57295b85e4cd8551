#pragma once

#include <string>
#include <string_view>

namespace lexin {

// Standard Base64 ("A"-"Z", "a"-"z", "0"-"9", "+", "/"), "=" padding, no line
// breaks: 4 x ceil(n / 3) characters for n bytes.
std::string base64_encode(std::string_view bytes);

}  // namespace lexin
