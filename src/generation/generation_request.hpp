#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "generation/generation_mode.hpp"
#include "json/json_text.hpp"

namespace lexin {

// What one generation request carries besides the mode.
struct GenerationInput {
    std::string base64_image;
    std::string image_type;  // "image/jpeg"
    std::string file_name;
    std::string preinput;  // left out in the prompt mode
    std::string user_id;
};

// The request body: compact JSON, keys in ascending byte order.
std::string generation_request_body(const GenerationMode& mode, const GenerationInput& input);

// The name a picture is sent and charged under: the last component of its
// path when that is valid UTF-8, otherwise "unknown".
std::string request_file_name(std::string_view path);

// The answer value of a generation answer's `result`: a text holding JSON is
// read as that JSON, any other text stays the text, other values stay as they
// are; its texts hold only characters XML allows. A text nesting deeper than
// the JSON reader allows is a parse error, not a text: it is the picture's
// failure.
std::expected<json::Json, std::string> answer_value(const json::Json& result);

}  // namespace lexin
