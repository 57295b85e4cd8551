#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace lexin {

// The request address of a generation mode: the service address from the
// account's balance record with every "http://" turned into "https://" and
// the mode's path appended as it is. A scheme spelled "http" in any letter
// case is upgraded too, since the request carries the user's token; an
// address whose scheme is then anything but https (or that has none) is
// refused with a text naming it.
std::expected<std::string, std::string> generation_url(std::string_view service_address, std::string_view path);

}  // namespace lexin
