#pragma once

#include <memory>
#include <string>
#include <utility>

#include "library/sqlite_service.hpp"

namespace lexin {

// Holds the lock of one picture, named by its path text, for its lifetime.
// Whoever rewrites a picture and then its row holds it across both, so two
// such updates of one picture never interleave and the file and the row
// always end up holding the same result. Lock order: a picture's lock first,
// then the database lock; never a picture lock while holding the database
// lock, and never two picture locks at once (both asserted in debug builds).
class PictureLock {
public:
    explicit PictureLock(const std::string& path);
    ~PictureLock();
    PictureLock(const PictureLock&) = delete;
    PictureLock& operator=(const PictureLock&) = delete;

    struct Entry;

private:
    std::string path_;
    std::shared_ptr<Entry> entry_;
};

// Marks, for its lifetime, that this thread holds the database lock.
class DatabaseLockMark {
public:
    DatabaseLockMark();
    ~DatabaseLockMark();
    DatabaseLockMark(const DatabaseLockMark&) = delete;
    DatabaseLockMark& operator=(const DatabaseLockMark&) = delete;
};

// Runs `operation` with the database cell's handle under the database lock,
// taken in the order stated above.
template <class Operation>
auto with_database_after_picture(Operation&& operation) {
    return with_database([&](const DbHandle& db) {
        DatabaseLockMark held;
        return std::forward<Operation>(operation)(db);
    });
}

}  // namespace lexin
