#pragma once

#include <functional>
#include <string_view>

namespace lexin::runtime {

// Runs a job whose failure must go no further than its runner (a pool thread,
// a queue): what it throws becomes the error line "<what> failed: <reason>".
void run_contained(const std::function<void()>& job, std::string_view what);

}  // namespace lexin::runtime
