#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

namespace lexin::runtime {

// A mutex whose waiters are admitted in the order they began to wait. Each
// waiter sleeps on its own condition, and unlocking hands the mutex straight
// to the first waiter, so a release wakes exactly one thread. Satisfies
// BasicLockable, so std::unique_lock works.
class FifoMutex {
public:
    void lock();
    void unlock();

private:
    struct Waiter {
        std::condition_variable admitted;
        bool granted = false;
    };

    std::mutex mutex_;
    bool held_ = false;
    std::deque<Waiter*> waiters_;
};

}  // namespace lexin::runtime
