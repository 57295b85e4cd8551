#include "runtime/allocator_bounds.hpp"

#include <malloc.h>

namespace lexin::runtime {

namespace {
// Measured on a batch of 200 pictures at 200 ms latency: 210 MB peak with
// glibc's default (8 per core), 68 MB with 8 arenas, 48 MB with 4.
constexpr int arenas = 4;
// Measured on batches of 200 pictures of 24 MP, 3 s after: progressive JPEGs
// +143 to +214 MB with the moving size, +10 MB with a fixed one. Smaller
// blocks stay in the arenas, where the next picture finds them: a block
// mapped on its own is new memory each time, whose pages the system must
// clear as they are first touched (73 page faults a generation of a 1200 x
// 800 photo when the size is 128 KiB, none at 1 MiB).
constexpr int own_mapping_bytes = 1024 * 1024;
// Free memory at the top of an arena kept for the next picture rather than
// given back; glibc's 128 KiB gave the pages of a thumbnail back after each
// generation and faulted them in again for the next.
constexpr int kept_at_top_bytes = 4 * 1024 * 1024;
}  // namespace

void bound_allocator() {
    mallopt(M_ARENA_MAX, arenas);
    mallopt(M_MMAP_THRESHOLD, own_mapping_bytes);
    mallopt(M_TRIM_THRESHOLD, kept_at_top_bytes);
}

void release_free_memory() { malloc_trim(0); }

}  // namespace lexin::runtime
