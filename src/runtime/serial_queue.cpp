/*
 * One caller drains the queue for the others; running_ is read and changed under the mutex, so no
 * job is left without a drainer.
 */
#include "runtime/serial_queue.hpp"

#include "runtime/contained_job.hpp"

namespace lexin::runtime {

void SerialQueue::run(std::function<void()> job) {
    std::unique_lock guard(mutex_);
    waiting_.push_back(std::move(job));
    if (running_) return;
    running_ = true;
    while (!waiting_.empty()) {
        auto next = std::move(waiting_.front());
        waiting_.pop_front();
        guard.unlock();
        run_contained(next, "serial job");
        // Destroys the job's captures while unlocked, since their destructors may call run.
        next = nullptr;
        guard.lock();
    }
    running_ = false;
}

}  // namespace lexin::runtime
