#include "library/picture_lock.hpp"

#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "runtime/fifo_mutex.hpp"
#include "runtime/path_text.hpp"

namespace lexin {

struct PictureLock::Entry {
    runtime::FifoMutex mutex;
};

namespace {

std::optional<std::string> real_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string text(resolved);
    ::free(resolved);
    return text;
}

// The locks of the pictures someone holds or waits for. An entry lives while
// a PictureLock refers to it, so the table never grows beyond the pictures
// in use.
class PictureLockTable {
public:
    std::shared_ptr<PictureLock::Entry> acquire(const std::string& key) {
        std::lock_guard hold(mutex_);
        auto& slot = entries_[key];
        if (!slot.entry) slot.entry = std::make_shared<PictureLock::Entry>();
        ++slot.users;
        return slot.entry;
    }
    void release(const std::string& key) {
        std::lock_guard hold(mutex_);
        auto it = entries_.find(key);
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

std::string picture_lock_key(const std::string& path) {
    if (auto real = real_path(path)) return *real;
    if (const auto name = file_name(path)) {
        const std::string folder(parent_path(path));
        if (auto real_folder = real_path(folder.empty() ? "." : folder)) return join_path(*real_folder, *name);
    }
    return path;
}

PictureLock::PictureLock(const std::string& path) : keys_{picture_lock_key(path)} { take(); }

PictureLock::PictureLock(const std::string& path, const std::string& new_path)
    : keys_{picture_lock_key(path), picture_lock_key(new_path)} {
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    take();
}

void PictureLock::take() {
    for (const std::string& key : keys_) {
        entries_.push_back(picture_locks().acquire(key));
        entries_.back()->mutex.lock();
    }
}

PictureLock::~PictureLock() {
    for (std::size_t i = entries_.size(); i-- > 0;) {
        entries_[i]->mutex.unlock();
        entries_[i].reset();
        picture_locks().release(keys_[i]);
    }
}

}  // namespace lexin
