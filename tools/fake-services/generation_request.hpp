#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace fake_services {

// One of the generation service's paths and what it expects.
struct GenerationMode {
    std::string_view path;
    std::string_view function;  // the body's "function" member
    bool takes_preinput;
    std::string_view answers;   // the group of answers.json it answers from
};

const GenerationMode* find_generation_mode(std::string_view path);

struct GenerationRequest {
    std::string base64_image;
    std::string filename;
    std::string userid;
};

// Reads a generation request's body as the service must get it: one JSON
// object, members in ascending byte order and none twice, exactly the mode's
// members, all texts, the mode's function name, "image/jpeg", and a Base64
// JPEG that decodes whole within 384 by 384 pixels. Gives the reason for a
// refusal.
std::expected<GenerationRequest, std::string> read_generation_request(const GenerationMode& mode,
                                                                     std::string_view body);

}  // namespace fake_services
