#pragma once

#include <mutex>
#include <utility>

#include "runtime/fifo_mutex.hpp"

namespace lexin::runtime {

// A record reachable only through its FIFO mutex: `lock()` gives a hold that
// grants access and releases the mutex when it ends. A ranked mutex
// (lock_order.hpp) makes the hold mark its rank as held by the thread.
template <class T, class Mutex = FifoMutex>
class Locked {
public:
    template <class... Args>
    explicit Locked(Args&&... args) : value_(std::forward<Args>(args)...) {}

    class Hold {
    public:
        explicit Hold(Locked& owner) : guard_(owner.mutex_), value_(&owner.value_) {}
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        std::unique_lock<Mutex> guard_;
        T* value_;
    };

    Hold lock() { return Hold(*this); }

private:
    Mutex mutex_;
    T value_;
};

}  // namespace lexin::runtime
