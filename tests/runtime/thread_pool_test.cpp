#include "runtime/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

namespace {

// Jobs that each wait until all of them have started: they can only finish
// if the pool runs every one of them at the same time.
class Rendezvous {
public:
    explicit Rendezvous(int expected) : expected_(expected) {}

    // Whether everyone arrived; the bound only keeps a broken pool from
    // hanging the test.
    bool arrive_and_wait() {
        std::unique_lock hold(mutex_);
        if (++arrived_ == expected_) all_arrived_.notify_all();
        return all_arrived_.wait_for(hold, std::chrono::seconds(30), [this] { return arrived_ >= expected_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable all_arrived_;
    const int expected_;
    int arrived_ = 0;
};

}  // namespace

// A burst of jobs below the ceiling runs all at once, also when earlier work
// has left idle threads behind: a woken idle thread takes one job, and the
// others start threads of their own instead of queueing behind it.
TEST(ThreadPool, RunsABurstOfJobsAtOnceBelowItsCeiling) {
    ThreadPool pool("test", 16);
    pool.submit([] {}).get();  // leaves one idle thread
    for (int jobs : {4, 12, 3, 16}) {
        Rendezvous rendezvous(jobs);
        std::vector<std::future<bool>> met;
        for (int i = 0; i < jobs; ++i) met.push_back(pool.submit([&] { return rendezvous.arrive_and_wait(); }));
        for (auto& f : met) EXPECT_TRUE(f.get()) << jobs << " jobs did not all run at once";
    }
}

// A job that waits for one posted behind it gets it done on another thread.
TEST(ThreadPool, AJobCanWaitForAJobPostedBehindIt) {
    ThreadPool pool("test", 4);
    for (int round = 0; round < 50; ++round) {
        auto outer = pool.submit([&] {
            Rendezvous both(2);
            auto inner = pool.submit([&] { return both.arrive_and_wait(); });
            return both.arrive_and_wait() && inner.get();
        });
        ASSERT_TRUE(outer.get()) << "round " << round;
    }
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
