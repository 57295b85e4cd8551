#include "runtime/fifo_mutex.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

using lexin::runtime::FifoMutex;

// Waiters queue up one at a time while the mutex is held; they must be
// admitted in exactly that order.
TEST(FifoMutex, AdmitsWaitersInArrivalOrder) {
    FifoMutex mutex;
    std::vector<int> admitted;
    mutex.lock();
    std::vector<std::thread> waiters;
    for (int i = 0; i < 8; ++i) {
        waiters.emplace_back([&, i] {
            std::lock_guard hold(mutex);
            admitted.push_back(i);
        });
        // Waiter i queues up before the next one starts.
        while (mutex.waiting() != static_cast<std::size_t>(i + 1)) std::this_thread::yield();
    }
    mutex.unlock();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(admitted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(FifoMutex, ExcludesUnderContention) {
    FifoMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                std::lock_guard hold(mutex);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 16000);
}
