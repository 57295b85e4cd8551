#include "request_log.hpp"

#include <algorithm>
#include <cctype>

namespace fake_services {
namespace {

std::string lower_case(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The server library files the connection's addresses among the headers.
bool added_by_server(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

Json headers_of(const httplib::Request& request) {
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers) {
        if (added_by_server(name)) continue;
        Json& slot = headers[lower_case(name)];
        if (slot.is_null()) {
            slot = value;
        } else {
            if (slot.is_string()) slot = Json::array({slot});
            slot.push_back(value);
        }
    }
    return headers;
}

std::string query_of(const httplib::Request& request) {
    auto mark = request.target.find('?');
    return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

}  // namespace

void RequestLog::add(const httplib::Request& request) {
    Json entry{{"body", request.body},
               {"headers", headers_of(request)},
               {"method", request.method},
               {"path", request.path},
               {"query", query_of(request)}};
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(entry));
}

Json RequestLog::all() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    requests_ = Json::array();
}

}  // namespace fake_services
