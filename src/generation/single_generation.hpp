#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "generation/generation_mode.hpp"
#include "json/json_text.hpp"

namespace lexin {

// One picture through the generation service in one mode: the account and
// picture gates in the mode's order, the request, the answer's adjustment,
// the save and, once the save succeeded, the picture's charge. Resolves with
// the result (or the overdue text, the write-refusal object, null in the
// Getty and prompt modes without a user, a save reply other than success);
// fails with a text. An answer without the mode's content is a failure:
// nothing is written or charged.
std::expected<json::Json, std::string> generate_for_picture(const GenerationMode& mode, const std::string& path,
                                                            std::int32_t enorcn, const std::string& preinput);

}  // namespace lexin
