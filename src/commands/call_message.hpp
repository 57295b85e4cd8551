#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "json/json_text.hpp"

namespace lexin {

// How deep a command's arguments may nest: each array or object is one
// level, the arguments object itself included. The page's calls need four.
inline constexpr std::size_t max_argument_depth = 32;

// One message of a command call as the window, command-runner and page-host
// receive it: a JSON object whose "args" member holds the arguments. Refused
// with the reason when the text is not a JSON object or nests deeper than
// the arguments may (checked on the text, before anything is built from it).
std::expected<json::Json, std::string> read_call_message(std::string_view text);

// The member `key` of an object when it is a string, else null (absent, or
// of another type); never throws.
const std::string* string_member(const json::Json& object, std::string_view key);

// Takes the "args" member out of a message (an empty object when absent).
json::Json take_args(json::Json& message);

}  // namespace lexin
