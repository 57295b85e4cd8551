#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace lexin::runtime {

// A counting semaphore that hands permits to waiters in arrival order. A
// released permit goes straight to the first waiter, waking only that thread.
class FifoSemaphore {
public:
    explicit FifoSemaphore(std::size_t permits) : available_(permits) {}

    void acquire();
    void release();

    // How many threads wait for a permit right now (for tests and checks;
    // it may change as soon as it is read).
    std::size_t waiting();

    // Holds one permit for its lifetime.
    class Permit {
    public:
        explicit Permit(FifoSemaphore& semaphore) : semaphore_(&semaphore) { semaphore_->acquire(); }
        Permit(Permit&& other) noexcept : semaphore_(other.semaphore_) { other.semaphore_ = nullptr; }
        Permit(const Permit&) = delete;
        Permit& operator=(const Permit&) = delete;
        Permit& operator=(Permit&&) = delete;
        ~Permit() {
            if (semaphore_) semaphore_->release();
        }

    private:
        FifoSemaphore* semaphore_;
    };

private:
    struct Waiter {
        std::condition_variable admitted;
        bool granted = false;
    };

    std::mutex mutex_;
    std::size_t available_;
    std::deque<Waiter*> waiters_;
};

}  // namespace lexin::runtime
