#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app_handle/app_handle.hpp"
#include "library/sqlite_service.hpp"

namespace lexin::local_api {

// The environment setting that lists the origins whose pages may use the
// local API, separated by commas ("http://127.0.0.1:5173,http://localhost:5173").
// Unset or empty: no page may; tools that send no Origin always may.
inline constexpr const char* allowed_origins_setting = "LEXIN_LOCAL_API_ORIGINS";

// The origins of the setting's value, blanks around each removed, empty ones left out.
std::vector<std::string> parse_allowed_origins(std::string_view setting);

// Starts the program's local server on the first free port of 19080 to
// 19085, with the origins of the setting, and keeps it serving for the rest
// of the run. Gives the port, or "All ports in the group are occupied".
std::expected<std::uint16_t, std::string> start_server(AppHandlePtr app, std::shared_ptr<Database> database);

}  // namespace lexin::local_api
