#include "runtime/working_memory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using lexin::runtime::reserve_working_memory;
using lexin::runtime::working_memory_bytes;
using lexin::runtime::working_memory_waiting;
using lexin::runtime::WorkingMemory;

// Work that needs more than the whole budget still runs: once nothing else
// holds any of it, and alone; what comes after it waits until it is done,
// however little it needs.
TEST(WorkingMemory, WorkBeyondTheWholeBudgetRunsAlone) {
    std::optional<WorkingMemory> small = reserve_working_memory(1024);
    std::atomic<bool> large_in{false}, large_done{false}, later_in{false};
    std::atomic<bool> large_may_end{false};
    std::thread large([&] {
        WorkingMemory all = reserve_working_memory(3 * working_memory_bytes);
        large_in = true;
        while (!large_may_end) std::this_thread::yield();
        large_done = true;
    });
    while (working_memory_waiting() != 1 && !large_in) std::this_thread::yield();
    std::thread later([&] {
        WorkingMemory some = reserve_working_memory(1024);
        later_in = true;
        EXPECT_TRUE(large_done.load());
    });
    while (working_memory_waiting() != 2 && !later_in) std::this_thread::yield();
    EXPECT_FALSE(large_in.load());
    EXPECT_FALSE(later_in.load());

    small.reset();
    while (!large_in) std::this_thread::yield();
    EXPECT_EQ(working_memory_waiting(), 1u);
    EXPECT_FALSE(later_in.load());
    large_may_end = true;
    large.join();
    later.join();
    EXPECT_TRUE(later_in.load());
}
