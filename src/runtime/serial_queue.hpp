#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace lexin::runtime {

// Runs the jobs handed to it one at a time, in the order they were handed in,
// on the thread of whichever caller finds no job running; that caller runs
// every job waiting, those handed in meanwhile included, before it returns.
// Nobody else waits: a caller that finds a job running leaves its own behind
// and goes on. Many threads that each need a short turn at one shared thing
// (the database lock, say) thus reach it through one thread at a time instead
// of queueing on it and being woken one by one.
class SerialQueue {
public:
    // A job that throws is dropped; the jobs after it still run.
    void run(std::function<void()> job);

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
    bool running_ = false;
};

}  // namespace lexin::runtime
