/*
 * Shapes what goes to the service and reads what comes back. Inputs become a JSON body, and a
 * result is unwrapped when it is a text holding JSON.
 */
#include "generation/generation_request.hpp"

#include "generation/xml_text.hpp"
#include "json/typed_values.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/path_text.hpp"

namespace lexin {

std::string generation_request_body(const GenerationMode& mode, const GenerationInput& input) {
    json::Json body{{"base64Image", input.base64_image},
                    {"filename", input.file_name},
                    {"function", mode.function_name},
                    {"imageType", input.image_type},
                    {"userid", input.user_id}};
    // The prompt mode's body lacks the key altogether instead of carrying an empty text.
    if (mode.sends_preinput) body["preinput"] = input.preinput;
    return json::to_text(body);
}

std::string request_file_name(std::string_view path) {
    const auto name = file_name(path);
    if (!name || !ordavine::is_valid_utf8(*name)) return "unknown";
    return std::string(*name);
}

std::expected<json::Json, std::string> answer_value(const json::Json& result) {
    if (!result.is_string()) return with_xml_characters_only(result);
    // The text "[1]" becomes a list and "12" a number, while "red car" fails to parse and reaches
    // the last line as text.
    auto parsed = json::read_json_text(result.get_ref<const std::string&>());
    if (parsed) return with_xml_characters_only(*parsed);
    if (json::nested_too_deep(parsed.error())) return std::unexpected("Parse error: result text: " + parsed.error().text());
    return with_xml_characters_only(result);
}

}  // namespace lexin
