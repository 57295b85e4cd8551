#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace lexin::runtime {

// A pool that starts threads on demand up to a fixed ceiling and lets idle
// ones end after a while. A job gets a thread of its own unless an idle one,
// not yet woken for another job, is free for it, so jobs below the ceiling
// never wait for each other. Jobs beyond the ceiling wait in a FIFO queue, so
// a batch of thousands of items never means thousands of threads.
class ThreadPool {
public:
    ThreadPool(std::string name, std::size_t max_threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs the job on a pool thread. Exceptions a job lets out are caught and
    // logged: nothing escapes a pool thread.
    void post(std::function<void()> job);

    // Runs `fn` on a pool thread; the future carries its result or exception.
    template <class F>
    auto submit(F&& fn) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
        using R = std::invoke_result_t<std::decay_t<F>>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto future = task->get_future();
        post([task] { (*task)(); });
        return future;
    }

    // Runs `fn` on a pool thread and waits for its result; what it throws is
    // thrown here. Called from one of this pool's own threads, `fn` runs right
    // there: handing it to a sibling and waiting would cost two wake-ups, and
    // jobs that all wait for queued jobs could take every thread of the pool.
    template <class F>
    auto run_and_wait(F&& fn) -> std::invoke_result_t<std::decay_t<F>> {
        if (runs_current_thread()) return std::forward<F>(fn)();
        return submit(std::forward<F>(fn)).get();
    }

    // Whether the calling thread is one of this pool's threads.
    bool runs_current_thread() const;

    std::size_t max_threads() const { return max_threads_; }

private:
    void run_thread();

    const std::string name_;
    const std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable all_ended_;
    std::deque<std::function<void()>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;    // threads waiting for work that no post has woken yet
    std::size_t handed_ = 0;  // wake-ups posted that no idle thread has taken up yet
    bool stopping_ = false;
};

// Command tasks, the set-up task and the local server's task.
ThreadPool& worker_pool();

// Blocking file work: metadata reads and writes, scans, encodes.
ThreadPool& blocking_pool();

}  // namespace lexin::runtime
