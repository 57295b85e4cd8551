#include "runtime/fifo_mutex.hpp"

namespace lexin::runtime {

void FifoMutex::lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_changed_.wait(guard, [&] { return now_serving_ == ticket; });
}

void FifoMutex::unlock() {
    {
        std::lock_guard guard(mutex_);
        ++now_serving_;
    }
    turn_changed_.notify_all();
}

}  // namespace lexin::runtime
