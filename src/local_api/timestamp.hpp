#pragma once

#include <chrono>
#include <string>

namespace lexin::local_api {

// `time` in UTC as RFC 3339 text with the offset "+00:00":
// 2026-01-05T08:09:10.123+00:00. The fraction of the second has 3, 6 or 9
// digits, the fewest that show it exactly, and is left out when it is zero.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

// The current time, as above; every reply takes it when it is built.
std::string current_timestamp();

}  // namespace lexin::local_api
