#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "answer.hpp"
#include "generation_request.hpp"

namespace fake_services {

// The good answers of answers.json, by group ("normal", "getty", "prompt").
class AnswerBook {
public:
    static std::expected<AnswerBook, std::string> load(const std::filesystem::path& file);

    // The first answer of the mode's group; in demo mode one picked by the
    // picture, so one picture always gets the same answer and others vary.
    const Json& good_value(const GenerationMode& mode, std::string_view picture, bool demo) const;

private:
    Json groups_;
};

// Answers a script may name on a generation path, beside the common ones:
// "object_result" (the good value as an object, not a JSON text),
// "duplicates", "non_text_items", "too_many_keywords" (60 distinct texts),
// "short_title", "wrong_categories", "empty_result", "null_result",
// "array_result", "number_result", "text_result" (a text that is not JSON).
bool is_generation_answer(std::string_view name);

// {"message":"success","result":...} made from the good value by `name`;
// "good" gives the good value as a JSON text.
Answer generation_answer(std::string_view name, Json value);

}  // namespace fake_services
