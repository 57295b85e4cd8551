/*
 * Permits pass straight from a release to the longest waiter under one mutex, so a woken thread
 * finds its share already subtracted.
 */
#include "runtime/fifo_semaphore.hpp"

namespace lexin::runtime {

void FifoSemaphore::acquire(std::size_t count) {
    std::unique_lock guard(mutex_);
    if (available_ >= count && waiters_.empty()) {
        available_ -= count;
        return;
    }
    Waiter self(count);
    waiters_.push_back(&self);
    self.admitted.wait(guard, [&] { return self.granted; });
}

void FifoSemaphore::release(std::size_t count) {
    std::lock_guard guard(mutex_);
    available_ += count;
    // With 3 free and waiters asking 2, 2 and 1, the first is admitted and the loop stops at the
    // second, leaving 1 free.
    while (!waiters_.empty() && waiters_.front()->count <= available_) {
        Waiter* next = waiters_.front();
        waiters_.pop_front();
        available_ -= next->count;
        next->granted = true;
        next->admitted.notify_one();
    }
}

std::size_t FifoSemaphore::waiting() {
    std::lock_guard guard(mutex_);
    return waiters_.size();
}

}  // namespace lexin::runtime
