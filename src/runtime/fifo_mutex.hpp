#pragma once

#include <cstddef>

#include "runtime/fifo_semaphore.hpp"

namespace lexin::runtime {

// A mutex whose waiters are admitted in the order they began to wait: a FIFO
// semaphore with one permit, so a release wakes exactly one thread.
// Satisfies BasicLockable, so std::unique_lock works.
class FifoMutex {
public:
    void lock() { permit_.acquire(); }
    void unlock() { permit_.release(); }

    // How many threads wait for the mutex right now.
    std::size_t waiting() { return permit_.waiting(); }

private:
    FifoSemaphore permit_{1};
};

}  // namespace lexin::runtime
