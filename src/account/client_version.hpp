#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "account/api_service.hpp"
#include "account/application_version.hpp"
#include "json/json_text.hpp"

namespace lexin::account {

// A version text as numbers: the pieces between dots that are decimal
// numbers within 32 bits, optionally after "+"; other pieces are dropped.
std::vector<std::uint32_t> version_numbers(std::string_view version);

// Whether `latest` is newer than the application's version: never when the
// texts are equal; else the first differing number over the shorter list decides.
bool is_newer_version(std::string_view latest);

// The `client_version` command: asks the service for the latest client
// version (the application's own when the answer is unusable) and says
// whether it is newer. Holds the API service cell for the whole request.
json::Json client_version();

}  // namespace lexin::account
