#pragma once

#include <chrono>

namespace lexin::account {

// How long an orderly end of the program waits for queued charges.
inline constexpr std::chrono::seconds charge_wait_at_end{10};

// What an orderly end of the program (the window closing, command-runner at
// the end of its input) does before the process ends: lets no charged save
// begin, waits up to `charge_limit` for the saves under way and the queued
// charges, then ends every HTTP transfer and tears libcurl and TLS down, and
// logs how many charges the service did not take, counting those that work
// still running queued after the wait.
void end_account_client(std::chrono::milliseconds charge_limit = charge_wait_at_end);

}  // namespace lexin::account
