#pragma once

#include <string>

#include <httplib.h>

#include "json/json_text.hpp"

namespace fake_services {

using lexin::json::Json;

// What a route answers, before any scripted fault changes how it is sent.
struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
};

inline Answer json_answer(int status, const Json& body) { return Answer{status, lexin::json::to_text(body), "application/json"}; }

// The account service's envelope: {"data"?, "message", "status"}.
inline Answer envelope(int status, const std::string& message, const Json& data = nullptr) {
    Json body{{"message", message}, {"status", status}};
    if (!data.is_null()) body["data"] = data;
    return json_answer(status, body);
}

// The token of an "Authorization: Bearer TOKEN" header, or the empty text.
inline std::string bearer_token(const httplib::Request& request) {
    const std::string value = request.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    return value.starts_with(scheme) ? value.substr(scheme.size()) : std::string();
}

}  // namespace fake_services
