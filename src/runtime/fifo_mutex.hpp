#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace lexin::runtime {

// A mutex whose waiters are admitted in the order they began to wait
// (a ticket lock). Satisfies BasicLockable, so std::unique_lock works.
class FifoMutex {
public:
    void lock();
    void unlock();

private:
    std::mutex mutex_;
    std::condition_variable turn_changed_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t now_serving_ = 0;
};

}  // namespace lexin::runtime
