#include "library/picture_lock.hpp"

#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/fifo_mutex.hpp"
#include "runtime/path_text.hpp"

namespace lexin {

struct PictureLock::Entry {
    runtime::FifoMutex mutex;
};

namespace {

std::optional<std::string> real_path(const std::string& path) {
    // Freed also when copying it into a string throws.
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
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

// One name's lock, held for the object's lifetime: first a use of the
// table's entry, then its mutex, released in the reverse order.
class PictureLock::Held {
public:
    explicit Held(std::string key) : use_(std::move(key)), lock_(use_.entry().mutex) {}

private:
    // A counted use of a key's entry, so the entry outlives every holder.
    class TableUse {
    public:
        explicit TableUse(std::string key) : key_(std::move(key)), entry_(picture_locks().acquire(key_)) {}
        TableUse(TableUse&& other) noexcept : key_(std::move(other.key_)), entry_(std::move(other.entry_)) {}
        TableUse(const TableUse&) = delete;
        TableUse& operator=(const TableUse&) = delete;
        TableUse& operator=(TableUse&&) = delete;
        ~TableUse() {
            if (entry_) picture_locks().release(key_);
        }
        Entry& entry() const { return *entry_; }

    private:
        std::string key_;
        std::shared_ptr<Entry> entry_;
    };

    TableUse use_;
    std::unique_lock<runtime::FifoMutex> lock_;
};

PictureLock::PictureLock(const std::string& path) { take({picture_lock_key(path)}); }

PictureLock::PictureLock(const std::string& path, const std::string& new_path) {
    take({picture_lock_key(path), picture_lock_key(new_path)});
}

void PictureLock::take(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    held_.reserve(keys.size());
    for (std::string& key : keys) held_.emplace_back(std::move(key));
}

PictureLock::~PictureLock() {
    while (!held_.empty()) held_.pop_back();
}

}  // namespace lexin
