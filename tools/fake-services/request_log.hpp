#pragma once

#include <mutex>

#include <httplib.h>

#include "json/json_text.hpp"

namespace fake_services {

using lexin::json::Json;

// Every request the stand-ins received, oldest first, as tests read them back:
// {"body","headers":{"lower-case-name":"value" or [values]},"method","path","query"}.
class RequestLog {
public:
    void add(const httplib::Request& request);
    Json all() const;
    void clear();

private:
    mutable std::mutex mutex_;
    Json requests_ = Json::array();
};

}  // namespace fake_services
