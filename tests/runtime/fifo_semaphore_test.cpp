#include "runtime/fifo_semaphore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using lexin::runtime::FifoSemaphore;

TEST(FifoSemaphore, HandsPermitsOutInArrivalOrder) {
    FifoSemaphore semaphore(1);
    semaphore.acquire();
    std::mutex order_mutex;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 6; ++i) {
        waiters.emplace_back([&, i] {
            FifoSemaphore::Permit permit(semaphore);
            std::lock_guard hold(order_mutex);
            order.push_back(i);
        });
        // Waiter i queues up before the next one starts.
        while (semaphore.waiting() != static_cast<std::size_t>(i + 1)) std::this_thread::yield();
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
}

// As many holders as there are permits get in together, and the next one
// waits until one of them leaves.
TEST(FifoSemaphore, AdmitsAsManyHoldersAsItHasPermits) {
    FifoSemaphore semaphore(3);
    std::latch all_in(3);
    std::latch leave(1);
    std::vector<std::thread> holders;
    for (int t = 0; t < 3; ++t)
        holders.emplace_back([&] {
            FifoSemaphore::Permit permit(semaphore);
            all_in.count_down();
            leave.wait();
        });
    all_in.wait();
    std::atomic<bool> fourth_in{false};
    std::thread fourth([&] {
        FifoSemaphore::Permit permit(semaphore);
        fourth_in = true;
    });
    while (semaphore.waiting() != 1) std::this_thread::yield();
    EXPECT_FALSE(fourth_in.load());
    leave.count_down();
    for (auto& t : holders) t.join();
    fourth.join();
    EXPECT_TRUE(fourth_in.load());
}

// A waiter that wants more permits than are free holds back those behind it,
// even those few enough to fit; a release then admits every waiter at the
// front whose count fits, in order.
TEST(FifoSemaphore, AWaiterForManyPermitsIsNotPassedOver) {
    FifoSemaphore semaphore(10);
    std::optional<FifoSemaphore::Permit> held(std::in_place, semaphore, 6);
    std::atomic<int> admitted{0};
    std::latch leave(1);
    auto waiter = [&](std::size_t count) {
        return std::thread([&, count] {
            FifoSemaphore::Permit permit(semaphore, count);
            ++admitted;
            leave.wait();
        });
    };
    std::thread many = waiter(5);
    while (semaphore.waiting() != 1 && admitted == 0) std::this_thread::yield();
    std::thread few = waiter(1);
    while (semaphore.waiting() != 2 && admitted == 0) std::this_thread::yield();
    EXPECT_EQ(admitted.load(), 0);  // four permits are free, but the one wanting five came first

    held.reset();
    while (admitted.load() != 2) std::this_thread::yield();
    EXPECT_EQ(semaphore.waiting(), 0u);
    leave.count_down();
    many.join();
    few.join();
    semaphore.acquire(10);  // every permit came back
}
