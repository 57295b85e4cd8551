#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace lexin::runtime {

// A counting semaphore that hands permits to waiters in arrival order. A
// waiter may ask for several permits at once (bytes of a memory budget, say);
// it is admitted when all of them are free, and those who came after it wait
// behind it even when fewer would do for them, so a large request is never
// passed over for ever. A release wakes only the threads it admits.
class FifoSemaphore {
public:
    explicit FifoSemaphore(std::size_t permits) : available_(permits) {}

    void acquire(std::size_t count = 1);
    void release(std::size_t count = 1);

    // How many threads wait for permits right now (for tests and checks;
    // it may change as soon as it is read).
    std::size_t waiting();

    // Holds `count` permits for its lifetime; a default one holds none.
    class Permit {
    public:
        Permit() = default;
        explicit Permit(FifoSemaphore& semaphore, std::size_t count = 1) : semaphore_(&semaphore), count_(count) {
            semaphore_->acquire(count_);
        }
        Permit(Permit&& other) noexcept : semaphore_(other.semaphore_), count_(other.count_) {
            other.semaphore_ = nullptr;
        }
        Permit& operator=(Permit&& other) noexcept {
            if (this != &other) {
                give_back();
                semaphore_ = other.semaphore_;
                count_ = other.count_;
                other.semaphore_ = nullptr;
            }
            return *this;
        }
        Permit(const Permit&) = delete;
        Permit& operator=(const Permit&) = delete;
        ~Permit() { give_back(); }

    private:
        void give_back() {
            if (semaphore_) semaphore_->release(count_);
            semaphore_ = nullptr;
        }

        FifoSemaphore* semaphore_ = nullptr;
        std::size_t count_ = 0;
    };

private:
    struct Waiter {
        explicit Waiter(std::size_t n) : count(n) {}
        std::size_t count;
        std::condition_variable admitted;
        bool granted = false;
    };

    std::mutex mutex_;
    std::size_t available_;
    std::deque<Waiter*> waiters_;
};

}  // namespace lexin::runtime
