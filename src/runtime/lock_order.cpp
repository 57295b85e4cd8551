/*
 * Keeps a thread-local bit mask of held ranks, so checking the order takes one integer comparison.
 */
#include "runtime/lock_order.hpp"

#include <cassert>

namespace lexin::runtime {

namespace {

// One bit per rank that this thread holds.
thread_local unsigned held_ranks = 0;

unsigned bit_of(LockRank rank) { return 1u << static_cast<unsigned>(rank); }

}  // namespace

void mark_taken(LockRank rank) {
    // Holding picture (1) and file_service (4) makes 5: connection (8) passes, database (2) and a
    // second file_service (4) fail.
    assert(held_ranks < bit_of(rank) &&
           "locks are taken in the order picture, database, file-service, connection, one of each at a time");
    held_ranks |= bit_of(rank);
}

void mark_released(LockRank rank) { held_ranks &= ~bit_of(rank); }

bool holds_lock(LockRank rank) { return (held_ranks & bit_of(rank)) != 0; }

}  // namespace lexin::runtime
