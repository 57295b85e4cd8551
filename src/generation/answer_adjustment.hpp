#pragma once

#include <cstdint>

#include "generation/generation_mode.hpp"
#include "json/json_text.hpp"

namespace lexin {

// The normal modes' adjustment, in place: the call's language flag and the
// method code recorded, both keyword lists de-duplicated and capped (30
// Chinese, 49 English), key keywords picked when the service's own are not
// among the keywords, a short English title lengthened, the agency
// categories checked, and the chosen language's title, description and
// keywords copied to `title`, `description` and `keywords`. `answer` is an
// object.
void apply_normal_adjustment(json::Json& answer, std::int32_t enorcn, std::int32_t method);

// The adjustment of any mode: the normal one above; for the Getty modes
// `keywords` de-duplicated and capped and `method` set; for the prompt mode
// its flags set. `answer` is an object.
void adjust_answer(const GenerationMode& mode, json::Json& answer, std::int32_t enorcn);

// Whether a text of `keykeywords_cn` is among the texts of `keywords_cn`.
bool key_keywords_match(const json::Json& answer);

// Whether `title_en` is a text of at least five words separated by white space.
bool title_is_long_enough(const json::Json& answer);

}  // namespace lexin
