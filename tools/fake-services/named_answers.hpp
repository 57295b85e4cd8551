#pragma once

#include <string_view>

#include "answer.hpp"

namespace fake_services {

// Answers a script may ask for by name on any route: "good" (what the route
// answers anyway), "html" (a proxy's error page), "refusal" (a service
// refusal without the expected members) and "duplicate_keys" (the good answer
// with its first member given twice).
bool is_common_answer(std::string_view name);

// `good` is the route's own answer; used for "good" and "duplicate_keys".
Answer common_answer(std::string_view name, const Answer& good);

}  // namespace fake_services
