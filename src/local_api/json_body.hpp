#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "local_api/request_records.hpp"

namespace lexin::local_api {

// A request the server answers itself, with a plain-text explanation,
// instead of running the route's handler.
struct Refusal {
    int status;
    std::string text;
};

// Whether a Content-Type value declares JSON: the media type
// application/json in any letter case, with or without parameters.
bool declares_json(std::string_view content_type);

// The 415, 400 or 422 refusal of a body that is not a JSON `Request`, in that
// order of checks (400: not JSON, or not UTF-8 anywhere); nothing when the body reads.
std::expected<void, Refusal> check_json_body(std::string_view content_type, std::string_view body);
Refusal unreadable_record(const json::JsonError& error);

// The body read as `Request`, or the refusal that answers it.
template <class Request>
std::expected<Request, Refusal> read_json_body(std::string_view content_type, std::string_view body) {
    if (auto checked = check_json_body(content_type, body); !checked) return std::unexpected(checked.error());
    auto request = read_request<Request>(body);
    if (!request) return std::unexpected(unreadable_record(request.error()));
    return std::move(*request);
}

}  // namespace lexin::local_api
