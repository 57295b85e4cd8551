#pragma once

#include "runtime/fifo_mutex.hpp"

namespace lexin::runtime {

// The process-wide locks that nest, in the only order a thread may take them:
// a lock is never taken while the thread holds one of the same or a later
// rank. The account cells keep an order of their own, stated with them.
enum class LockRank : unsigned {
    picture,       // one picture's lock, keyed on its real path; one hold at a time
    database,      // the database lock, around the library's DbHandle
    file_service,  // the file-service lock, around picture checks, encodes and renames
    connection,    // the connection lock inside the DbHandle: nothing is taken while it is held
};

// Notes that this thread takes a lock of `rank`, before it waits for it, so
// a debug build stops at a lock taken against the order instead of
// deadlocking in it. Every call is paired with mark_released on the same
// thread once the lock is released.
void mark_taken(LockRank rank);
void mark_released(LockRank rank);

// Whether this thread holds a lock of `rank`.
bool holds_lock(LockRank rank);

// Marks, for its lifetime, that this thread holds a lock of `rank`.
class LockRankMark {
public:
    explicit LockRankMark(LockRank rank) : rank_(rank) { mark_taken(rank_); }
    ~LockRankMark() { mark_released(rank_); }
    LockRankMark(const LockRankMark&) = delete;
    LockRankMark& operator=(const LockRankMark&) = delete;

private:
    LockRank rank_;
};

// A FIFO mutex of one rank, marked as held by the thread holding it.
// Satisfies BasicLockable; lock and unlock happen on the same thread.
template <LockRank rank>
class RankedMutex {
public:
    void lock() {
        mark_taken(rank);
        mutex_.lock();
    }
    void unlock() {
        mutex_.unlock();
        mark_released(rank);
    }

private:
    FifoMutex mutex_;
};

}  // namespace lexin::runtime
