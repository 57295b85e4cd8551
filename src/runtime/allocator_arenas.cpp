#include "runtime/allocator_arenas.hpp"

#include <malloc.h>

namespace lexin::runtime {

namespace {
// Measured on a batch of 200 pictures at 200 ms latency: 210 MB peak with
// glibc's default (8 per core), 68 MB with 8 arenas, 48 MB with 4.
constexpr int arenas = 4;
}  // namespace

void bound_allocator_arenas() { mallopt(M_ARENA_MAX, arenas); }

void release_free_memory() { malloc_trim(0); }

}  // namespace lexin::runtime
