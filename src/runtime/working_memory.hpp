#pragma once

#include <cstddef>

#include "runtime/fifo_semaphore.hpp"

namespace lexin::runtime {

// The memory that picture work may take at once, for the whole process: one
// budget in bytes, whatever the number of cores or of pictures in flight.
// Decoding a picture for the generation service takes from a few megabytes
// to a hundred (a progressive JPEG's coefficients), so pictures are worked on
// side by side as far as it allows, and the process stays within a few
// hundred megabytes however many are asked for at once.
inline constexpr std::size_t working_memory_bytes = 96u * 1024 * 1024;

// Bytes of the budget held for their lifetime.
using WorkingMemory = FifoSemaphore::Permit;

// Waits, in arrival order, until `bytes` of the budget are free, and holds
// them. Work that needs more than the whole budget is given the whole of it:
// it waits until nothing else holds any, and runs alone.
WorkingMemory reserve_working_memory(std::size_t bytes);

// How many wait for the budget right now (for tests).
std::size_t working_memory_waiting();

}  // namespace lexin::runtime
