/*
 * Checks that OnceCell runs its initialiser once however many threads ask, hands each the same
 * object, and ends the process when the initialiser fails.
 */
#include "runtime/once_cell.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using lexin::runtime::OnceCell;

TEST(OnceCell, RunsTheInitialiserOnceUnderContention) {
    OnceCell<int> cell;
    std::atomic<int> runs{0};
    std::vector<const void*> seen(16);
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            const auto& handle = cell.get([&]() -> std::expected<int, std::string> {
                ++runs;
                // Keeps the initialiser busy long enough for other threads to arrive while it
                // runs.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return 42;
            });
            // Each thread writes only its own slot, so the vector needs no lock.
            seen[t] = handle.get();
            EXPECT_EQ(*handle->lock(), 42);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(runs.load(), 1);
    for (const void* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(OnceCellDeathTest, FailingInitialiserEndsTheProcessWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            OnceCell<int> cell;
            cell.get([]() -> std::expected<int, std::string> {
                // The message must reach standard error and the exit code must be 1.
                return std::unexpected(std::string("Failed to initialize database"));
            });
        },
        ::testing::ExitedWithCode(1), "Failed to initialize database");
}
