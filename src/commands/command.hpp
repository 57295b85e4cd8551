#pragma once

#include <expected>
#include <functional>
#include <string>

#include "app_handle/app_handle.hpp"
#include "commands/command_args.hpp"
#include "json/json_text.hpp"

namespace lexin {

// What a command body ends with: a JSON value for the page, or an error text
// that fails the page's call.
using Reply = std::expected<json::Json, std::string>;

// The one-shot reply of a call: on success the compact JSON text of the
// value, on failure the error text itself.
using ReplyFn = std::function<void(bool ok, std::string text)>;

// One command call from the page, owned by whoever holds it.
struct CommandCall {
    std::string name;
    json::Json args;             // normally an object of named arguments
    AppHandlePtr app;
    ReplyFn reply;
};

// What a command body receives.
struct CommandContext {
    const CommandArgs& args;
    AppHandle& app;
};

using CommandBody = Reply (*)(CommandContext&);

}  // namespace lexin
