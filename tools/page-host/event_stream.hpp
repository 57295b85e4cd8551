#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace lexin::page_host {

// The events the native side emitted, in order, for the page's
// server-sent-event connections. Each connection reads from the position it
// had when it opened, so every open connection sees every later event once.
class EventStream {
public:
    // Appends one event, already written as the JSON text the page receives.
    void push(std::string event_json);

    std::size_t size() const;

    // Waits up to `timeout_ms` for events past `from`; gives those found (maybe none).
    std::vector<std::string> wait_after(std::size_t from, int timeout_ms) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> events_;
};

}  // namespace lexin::page_host
