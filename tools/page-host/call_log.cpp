/*
 * Keeps the calls in one JSON array behind a mutex, so adding, reading and clearing from different
 * threads never overlap.
 */
#include "call_log.hpp"

namespace lexin::page_host {

void CallLog::add(const std::string& name, const json::Json& args) {
    std::lock_guard lock(mutex_);
    calls_.push_back(json::Json{{"args", args}, {"cmd", name}});
}

std::string CallLog::text() const {
    std::lock_guard lock(mutex_);
    return json::to_text(calls_);
}

void CallLog::clear() {
    std::lock_guard lock(mutex_);
    calls_ = json::Json::array();
}

}  // namespace lexin::page_host
