#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace lexin::runtime {

// A counting semaphore that hands permits to waiters in arrival order.
class FifoSemaphore {
public:
    explicit FifoSemaphore(std::size_t permits) : available_(permits) {}

    void acquire();
    void release();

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
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t available_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t now_serving_ = 0;
};

}  // namespace lexin::runtime
