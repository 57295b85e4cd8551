#pragma once
// Replaces the global operator new with one that fails on demand, so a test
// can run out of memory at every allocation of a step in turn. Include it in
// one source file of a test executable of its own: the replacement holds for
// the whole program.
#include <atomic>
#include <cstdlib>
#include <new>

namespace fixtures {

inline constexpr long unlimited_allocations = -1;
// How many allocations succeed before the next throws std::bad_alloc.
inline std::atomic<long> allocations_left{unlimited_allocations};

}  // namespace fixtures

void* operator new(std::size_t size) {
    const long left = fixtures::allocations_left.load();
    if (left == 0) throw std::bad_alloc();
    if (left > 0) fixtures::allocations_left.store(left - 1);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
