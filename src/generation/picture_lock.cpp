#include "generation/picture_lock.hpp"

#include <cassert>
#include <mutex>
#include <unordered_map>

#include "runtime/fifo_mutex.hpp"

namespace lexin {

struct PictureLock::Entry {
    runtime::FifoMutex mutex;
};

namespace {

thread_local bool database_lock_held = false;
thread_local bool picture_lock_held = false;

// The locks of the pictures someone holds or waits for. An entry lives while
// a PictureLock refers to it, so the table never grows beyond the pictures
// in use.
class PictureLockTable {
public:
    std::shared_ptr<PictureLock::Entry> acquire(const std::string& path) {
        std::lock_guard hold(mutex_);
        auto& slot = entries_[path];
        if (!slot.entry) slot.entry = std::make_shared<PictureLock::Entry>();
        ++slot.users;
        return slot.entry;
    }
    void release(const std::string& path) {
        std::lock_guard hold(mutex_);
        auto it = entries_.find(path);
        if (it != entries_.end() && --it->second.users == 0) entries_.erase(it);
    }

private:
    struct Slot {
        std::shared_ptr<PictureLock::Entry> entry;
        std::size_t users = 0;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Slot> entries_;
};

PictureLockTable& picture_locks() {
    static auto* table = new PictureLockTable();  // lives as long as the process
    return *table;
}

}  // namespace

PictureLock::PictureLock(const std::string& path) : path_(path) {
    assert(!database_lock_held && "a picture's lock is taken before the database lock");
    assert(!picture_lock_held && "one picture lock at a time");
    entry_ = picture_locks().acquire(path_);
    entry_->mutex.lock();
    picture_lock_held = true;
}

PictureLock::~PictureLock() {
    picture_lock_held = false;
    entry_->mutex.unlock();
    entry_.reset();
    picture_locks().release(path_);
}

DatabaseLockMark::DatabaseLockMark() { database_lock_held = true; }

DatabaseLockMark::~DatabaseLockMark() { database_lock_held = false; }

}  // namespace lexin
