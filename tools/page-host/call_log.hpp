#pragma once

#include <mutex>
#include <string>

#include "json/json_text.hpp"

namespace lexin::page_host {

// With --record-calls: every command call received, in order, for the tests
// to read back.
class CallLog {
public:
    void add(const std::string& name, const json::Json& args);
    std::string text() const;  // a JSON array of {"args","cmd"}
    void clear();

private:
    mutable std::mutex mutex_;
    json::Json calls_ = json::Json::array();
};

}  // namespace lexin::page_host
