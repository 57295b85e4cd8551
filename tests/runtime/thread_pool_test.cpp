#include "runtime/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using lexin::runtime::ThreadPool;

// Thousands of queued jobs never mean more threads than the ceiling.
TEST(ThreadPool, NeverRunsMoreThreadsThanItsCeiling) {
    ThreadPool pool("test", 4);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::vector<std::future<void>> done;
    for (int i = 0; i < 5000; ++i)
        done.push_back(pool.submit([&] {
            int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            --running;
        }));
    for (auto& f : done) f.get();
    EXPECT_LE(most.load(), 4);
}

TEST(ThreadPool, SubmitCarriesResultsAndExceptions) {
    ThreadPool pool("test", 2);
    EXPECT_EQ(pool.submit([] { return 7; }).get(), 7);
    auto failing = pool.submit([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}

// A job that waits for work on its own pool does that work itself: with one
// thread, handing it to a sibling would wait for ever.
TEST(ThreadPool, RunAndWaitFromAPoolThreadRunsInPlace) {
    ThreadPool pool("test", 1);
    auto outer = pool.submit([&] { return pool.run_and_wait([&] { return pool.runs_current_thread() ? 7 : 0; }); });
    EXPECT_EQ(outer.get(), 7);
    EXPECT_FALSE(pool.runs_current_thread());
    EXPECT_EQ(pool.run_and_wait([&] { return pool.runs_current_thread() ? 3 : 0; }), 3);
    EXPECT_THROW(pool.run_and_wait([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
}

TEST(ThreadPool, AJobThatThrowsDoesNotStopThePool) {
    ThreadPool pool("test", 1);
    pool.post([] { throw std::runtime_error("ignored"); });
    EXPECT_EQ(pool.submit([] { return 1; }).get(), 1);
}
