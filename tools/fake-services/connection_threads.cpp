#include "connection_threads.hpp"

namespace fake_services {

ConnectionThreads::~ConnectionThreads() { shutdown(); }

void ConnectionThreads::enqueue(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;  // the accept loop has ended; nothing would join a new thread
    tasks_.push_back(std::move(task));
    // A waiting thread takes the task; without one, a new thread does.
    if (idle_ >= tasks_.size() || threads_.size() >= limit_) {
        queued_.notify_one();
        return;
    }
    threads_.emplace_back([this] { work(); });
}

void ConnectionThreads::shutdown() {
    std::vector<std::thread> ending;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ending.swap(threads_);
    }
    queued_.notify_all();
    for (std::thread& thread : ending) thread.join();
}

void ConnectionThreads::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        ++idle_;
        queued_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        --idle_;
        if (tasks_.empty()) return;  // stopping, with nothing left to run
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace fake_services
