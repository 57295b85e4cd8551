/*
 * Lends out one process-wide byte budget through a semaphore built on first use.
 */
#include "runtime/working_memory.hpp"

#include <algorithm>

namespace lexin::runtime {

namespace {

FifoSemaphore& budget() {
    static FifoSemaphore free_bytes(working_memory_bytes);
    return free_bytes;
}

}  // namespace

WorkingMemory reserve_working_memory(std::size_t bytes) {
    // Without the cap, a request above the budget could never be met and would block those behind
    // it.
    return WorkingMemory(budget(), std::min(bytes, working_memory_bytes));
}

std::size_t working_memory_waiting() { return budget().waiting(); }

}  // namespace lexin::runtime
