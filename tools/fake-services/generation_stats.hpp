#pragma once

#include <mutex>

#include "json/json_text.hpp"

namespace fake_services {

// How many generation requests are being answered now, the most at once,
// and how many arrived, for GET /__stats.
class GenerationStats {
public:
    // Counts one request in flight for the guard's lifetime.
    class InFlight {
    public:
        explicit InFlight(GenerationStats& stats) : stats_(stats) { stats_.enter(); }
        ~InFlight() { stats_.leave(); }
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;

    private:
        GenerationStats& stats_;
    };

    lexin::json::Json view() const {
        std::lock_guard lock(mutex_);
        return {{"generation_in_flight", in_flight_},
                {"generation_peak_in_flight", peak_},
                {"generation_requests", requests_}};
    }

    // Forgets the peak and the count; requests still in flight stay counted.
    void reset() {
        std::lock_guard lock(mutex_);
        peak_ = in_flight_;
        requests_ = 0;
    }

private:
    void enter() {
        std::lock_guard lock(mutex_);
        ++requests_;
        if (++in_flight_ > peak_) peak_ = in_flight_;
    }
    void leave() {
        std::lock_guard lock(mutex_);
        --in_flight_;
    }

    mutable std::mutex mutex_;
    int in_flight_ = 0;
    int peak_ = 0;
    int requests_ = 0;
};

}  // namespace fake_services
