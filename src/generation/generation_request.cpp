#include "generation/generation_request.hpp"

#include "generation/xml_text.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/path_text.hpp"

namespace lexin {

std::string generation_request_body(const GenerationMode& mode, const GenerationInput& input) {
    json::Json body{{"base64Image", input.base64_image},
                    {"filename", input.file_name},
                    {"function", mode.function_name},
                    {"imageType", input.image_type},
                    {"userid", input.user_id}};
    if (mode.sends_preinput) body["preinput"] = input.preinput;
    return json::to_text(body);
}

std::string request_file_name(std::string_view path) {
    const auto name = file_name(path);
    if (!name || !ordavine::is_valid_utf8(*name)) return "unknown";
    return std::string(*name);
}

json::Json answer_value(const json::Json& result) {
    if (!result.is_string()) return with_xml_characters_only(result);
    json::Json parsed = json::Json::parse(result.get_ref<const std::string&>(), nullptr, false);
    return with_xml_characters_only(parsed.is_discarded() ? result : std::move(parsed));
}

}  // namespace lexin
