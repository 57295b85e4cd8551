#include "runtime/fifo_semaphore.hpp"

namespace lexin::runtime {

void FifoSemaphore::acquire() {
    std::unique_lock guard(mutex_);
    if (available_ > 0 && waiters_.empty()) {
        --available_;
        return;
    }
    Waiter self;
    waiters_.push_back(&self);
    self.admitted.wait(guard, [&] { return self.granted; });
}

void FifoSemaphore::release() {
    std::lock_guard guard(mutex_);
    if (waiters_.empty()) {
        ++available_;
        return;
    }
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;
    next->admitted.notify_one();
}

std::size_t FifoSemaphore::waiting() {
    std::lock_guard guard(mutex_);
    return waiters_.size();
}

}  // namespace lexin::runtime
