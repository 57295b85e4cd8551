#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include <httplib.h>

#include "json/json_text.hpp"

namespace fake_services {

using lexin::json::Json;

// The latest requests the stand-ins received, oldest first, as tests read them back:
// {"body","headers":{"lower-case-name":"value" or [values]},"method","path","query"}.
// The log holds about `capacity` bytes of them: beyond that the oldest are
// dropped, so that a long demo or benchmark does not grow without end; the
// newest is always kept.
class RequestLog {
public:
    static constexpr std::size_t default_capacity = 16 * 1024 * 1024;

    explicit RequestLog(std::size_t capacity = default_capacity) : capacity_(capacity) {}

    void add(const httplib::Request& request);
    Json all() const;
    void clear();

private:
    struct Entry {
        Json request;
        std::size_t bytes;
    };

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    std::size_t bytes_ = 0;
};

}  // namespace fake_services
