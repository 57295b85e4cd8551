#include "runtime/serial_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using lexin::runtime::SerialQueue;

// Jobs from many threads run one at a time, each once, and every thread's
// jobs in the order it handed them in.
TEST(SerialQueue, RunsEveryJobOnceAloneAndInOrder) {
    SerialQueue queue;
    constexpr int threads = 8;
    constexpr int jobs = 500;
    std::vector<std::vector<int>> seen(threads);  // written only by the queue's jobs
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t)
        callers.emplace_back([&, t] {
            for (int j = 0; j < jobs; ++j)
                queue.run([&, t, j] {
                    if (++inside > 1) overlapped = true;
                    seen[t].push_back(j);
                    --inside;
                });
        });
    for (auto& caller : callers) caller.join();
    EXPECT_FALSE(overlapped.load());
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), static_cast<std::size_t>(jobs));
        for (int j = 0; j < jobs; ++j) EXPECT_EQ(order[j], j);
    }
}

// A caller that finds a job running leaves its own and returns; the running
// caller runs it before it returns.
TEST(SerialQueue, ACallerNeverWaitsForAnothersJob) {
    SerialQueue queue;
    std::promise<void> first_started;
    std::promise<void> let_first_end;
    std::atomic<bool> second_ran{false};
    std::thread first([&] {
        queue.run([&] {
            first_started.set_value();
            let_first_end.get_future().wait();
        });
    });
    first_started.get_future().wait();
    queue.run([&] { second_ran = true; });
    EXPECT_FALSE(second_ran.load());
    let_first_end.set_value();
    first.join();
    EXPECT_TRUE(second_ran.load());
}

TEST(SerialQueue, AJobThatThrowsDoesNotStopTheOthers) {
    SerialQueue queue;
    bool later_ran = false;
    queue.run([] { throw std::runtime_error("dropped"); });
    queue.run([&] { later_ran = true; });
    EXPECT_TRUE(later_ran);
}
