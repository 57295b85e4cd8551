#pragma once

#include <optional>

#include <httplib.h>

#include "answer.hpp"
#include "demo_state.hpp"

namespace fake_services {

// The account service's answer to a request, from the demo state; nothing when
// the path is not one of the account service's.
std::optional<Answer> answer_account(DemoState& state, const httplib::Request& request);

}  // namespace fake_services
