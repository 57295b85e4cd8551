#include "runtime/fifo_semaphore.hpp"

namespace lexin::runtime {

void FifoSemaphore::acquire() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    // Only the head of the queue may take a permit, so a late arrival never
    // overtakes an earlier waiter when a permit frees up.
    changed_.wait(guard, [&] { return now_serving_ == ticket && available_ > 0; });
    --available_;
    ++now_serving_;
    guard.unlock();
    changed_.notify_all();
}

void FifoSemaphore::release() {
    {
        std::lock_guard guard(mutex_);
        ++available_;
    }
    changed_.notify_all();
}

}  // namespace lexin::runtime
