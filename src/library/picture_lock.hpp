#pragma once

#include <string>
#include <vector>

#include "runtime/lock_order.hpp"

namespace lexin {

// Holds the lock of one picture for its lifetime. Every path that rewrites or
// renames a picture holds it across the file and the row, so two such updates
// of one picture never interleave and the file and the row end up holding the
// same result. The lock is keyed on the picture's real path, so two spellings
// of one file (a symbolic link, "a/../b.jpg", a relative path) share it; a
// name where no file is yet keys on its folder's real path and the name.
// Lock order (lock_order.hpp): before the database lock, and one hold at a
// time; a debug build stops at either mistake.
class PictureLock {
public:
    explicit PictureLock(const std::string& path);

    // Both names of a picture being renamed, so no rewrite in flight under
    // either name meets the rename. Taken in one go, in a fixed order.
    PictureLock(const std::string& path, const std::string& new_path);

    ~PictureLock();
    PictureLock(const PictureLock&) = delete;
    PictureLock& operator=(const PictureLock&) = delete;

    struct Entry;

private:
    class Held;

    void take(std::vector<std::string> keys);

    runtime::LockRankMark rank_{runtime::LockRank::picture};
    // One per name, in ascending key order. Each releases itself, so a
    // constructor that fails halfway lets go of what it already took.
    std::vector<Held> held_;
};

// The key of a picture's lock for `path`.
std::string picture_lock_key(const std::string& path);

}  // namespace lexin
