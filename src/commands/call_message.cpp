/*
 * Parses the text of a command call and picks members out of the result. Since take_args moves the
 * arguments out, it should be the last use of them in the message.
 */
#include "commands/call_message.hpp"

#include "json/nesting_depth.hpp"
#include "json/typed_values.hpp"

namespace lexin {

std::expected<json::Json, std::string> read_call_message(std::string_view text) {
    // The message itself is one level around its arguments.
    if (json::nests_deeper_than(text, max_argument_depth + 1))
        return std::unexpected("arguments nested deeper than " + std::to_string(max_argument_depth) + " levels");
    auto message = json::read_json_text(text);
    if (!message || !message->is_object()) return std::unexpected(std::string("not a JSON object"));
    return std::move(*message);
}

// The pointer refers into the object and holds only while that member lives unchanged.
const std::string* string_member(const json::Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// A present null is returned as null; just a missing member becomes an empty object.
json::Json take_args(json::Json& message) {
    auto it = message.find("args");
    return it == message.end() ? json::Json::object() : std::move(*it);
}

}  // namespace lexin
