#include "runtime/fifo_semaphore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using lexin::runtime::FifoSemaphore;

TEST(FifoSemaphore, HandsPermitsOutInArrivalOrder) {
    FifoSemaphore semaphore(1);
    semaphore.acquire();
    std::mutex order_mutex;
    std::vector<int> order;
    std::atomic<int> started{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 6; ++i) {
        waiters.emplace_back([&, i] {
            started.store(i + 1);
            FifoSemaphore::Permit permit(semaphore);
            std::lock_guard hold(order_mutex);
            order.push_back(i);
        });
        while (started.load() != i + 1) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    semaphore.release();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(FifoSemaphore, NeverAdmitsMoreThanItsPermits) {
    FifoSemaphore semaphore(3);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                FifoSemaphore::Permit permit(semaphore);
                int now = ++inside;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                --inside;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_LE(most.load(), 3);
    EXPECT_GE(most.load(), 2);
}
