#pragma once

#include <mutex>
#include <utility>

#include "runtime/fifo_mutex.hpp"

namespace lexin::runtime {

// A record reachable only through its FIFO mutex: `lock()` gives a hold that
// grants access and releases the mutex when it ends.
template <class T>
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
        std::unique_lock<FifoMutex> guard_;
        T* value_;
    };

    Hold lock() { return Hold(*this); }

private:
    FifoMutex mutex_;
    T value_;
};

}  // namespace lexin::runtime
