#include "runtime/fifo_mutex.hpp"

namespace lexin::runtime {

void FifoMutex::lock() {
    std::unique_lock guard(mutex_);
    if (!held_ && waiters_.empty()) {
        held_ = true;
        return;
    }
    Waiter self;
    waiters_.push_back(&self);
    self.admitted.wait(guard, [&] { return self.granted; });
}

void FifoMutex::unlock() {
    std::lock_guard guard(mutex_);
    if (waiters_.empty()) {
        held_ = false;
        return;
    }
    // The mutex stays held: ownership passes to the first waiter.
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;
    next->admitted.notify_one();
}

}  // namespace lexin::runtime
