/*
 * An append-only list of events under a mutex, with a condition variable that wakes waiting
 * readers.
 */
#include "event_stream.hpp"

#include <chrono>

namespace lexin::page_host {

void EventStream::push(std::string event_json) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event_json));
    }
    arrived_.notify_all();
}

std::size_t EventStream::size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

std::vector<std::string> EventStream::wait_after(std::size_t from, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so events already past the position return at once
    // and spurious wakes are ignored.
    arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return events_.size() > from; });
    if (events_.size() <= from) return {};
    return {events_.begin() + static_cast<std::ptrdiff_t>(from), events_.end()};
}

}  // namespace lexin::page_host
