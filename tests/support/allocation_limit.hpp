#pragma once
// Replaces the global operator new with one that fails on demand, so a test
// can run out of memory at every allocation of a step in turn, and that
// counts the bytes it holds, so a test can see the most a step held at once.
// Include it in one source file of a test executable of its own: the
// replacement holds for the whole program.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace fixtures {

inline constexpr long unlimited_allocations = -1;
// How many allocations succeed before the next throws std::bad_alloc.
inline std::atomic<long> allocations_left{unlimited_allocations};

// Bytes allocated through operator new and not yet freed, and the most of
// them at once since the last start_peak.
inline std::atomic<std::size_t> live_bytes{0};
inline std::atomic<std::size_t> peak_bytes{0};

inline void start_peak() { peak_bytes = live_bytes.load(); }

}  // namespace fixtures

void* operator new(std::size_t size) {
    const long left = fixtures::allocations_left.load();
    if (left == 0) throw std::bad_alloc();
    if (left > 0) fixtures::allocations_left.store(left - 1);
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    const std::size_t live = fixtures::live_bytes += malloc_usable_size(memory);
    std::size_t peak = fixtures::peak_bytes.load();
    while (live > peak && !fixtures::peak_bytes.compare_exchange_weak(peak, live)) {}
    return memory;
}
void operator delete(void* memory) noexcept {
    fixtures::live_bytes -= malloc_usable_size(memory);
    std::free(memory);
}
// The other forms go through the two above, so that every allocation is
// counted and freed by the allocator that made it (the sanitizers replace
// each form they are not given).
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
void operator delete[](void* memory) noexcept { operator delete(memory); }
void operator delete[](void* memory, std::size_t) noexcept { operator delete(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { operator delete(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { operator delete(memory); }
