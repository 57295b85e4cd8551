#include "runtime/thread_pool.hpp"

#include <chrono>
#include <thread>

#include "runtime/contained_job.hpp"

namespace lexin::runtime {

namespace {
// How long a thread with nothing to do stays around before it ends.
constexpr auto idle_linger = std::chrono::seconds(10);

// The pool whose thread this is, if any.
thread_local const ThreadPool* current_pool = nullptr;
}  // namespace

ThreadPool::ThreadPool(std::string name, std::size_t max_threads)
    : name_(std::move(name)), max_threads_(max_threads == 0 ? 1 : max_threads) {}

ThreadPool::~ThreadPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    all_ended_.wait(lock, [this] { return threads_ == 0; });
}

void ThreadPool::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    // An idle thread already woken for an earlier job will run that one, so
    // only threads not yet spoken for count: a burst of jobs starts threads
    // instead of queueing behind the one idle thread.
    if (idle_ > 0) {
        --idle_;
        ++handed_;
        wake_.notify_one();
    } else if (threads_ < max_threads_) {
        ++threads_;
        std::thread([this] { run_thread(); }).detach();
    }
}

bool ThreadPool::runs_current_thread() const { return current_pool == this; }

void ThreadPool::run_thread() {
    current_pool = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) break;
            ++idle_;
            wake_.wait_for(lock, idle_linger, [this] { return stopping_ || handed_ > 0; });
            if (handed_ > 0) {
                --handed_;  // the post that woke this thread took it off idle_
                continue;
            }
            --idle_;
            if (!stopping_) break;  // nothing came for a whole linger
            continue;
        }
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        run_contained(job, name_ + " pool job");
        job = nullptr;
        lock.lock();
    }
    if (--threads_ == 0) all_ended_.notify_all();
}

ThreadPool& worker_pool() {
    static auto* pool = new ThreadPool("worker", 64);  // lives as long as the process
    return *pool;
}

ThreadPool& blocking_pool() {
    static auto* pool = new ThreadPool("blocking", 32);
    return *pool;
}

}  // namespace lexin::runtime
