#pragma once

#include <string_view>

#include <httplib.h>

#include "answer.hpp"
#include "demo_state.hpp"
#include "generation_answers.hpp"
#include "generation_request.hpp"

namespace fake_services {

// The generation service: checks the request (token, body, picture) and
// answers with the mode's good answer, or refuses with the reason.
Answer answer_generation(const GenerationMode& mode, const httplib::Request& request, const DemoState& state,
                         const AnswerBook& book, bool demo);

// A named answer of generation_answers.hpp for this request, unchecked.
Answer named_generation_answer(std::string_view name, const GenerationMode& mode, const httplib::Request& request,
                               const AnswerBook& book, bool demo);

}  // namespace fake_services
