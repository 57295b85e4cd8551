// A picture lock whose constructor runs out of memory holds nothing after
// it: failing the n-th allocation, for each n until the lock is had, reaches
// every step of taking both names of a rename. Its own executable, because
// it replaces the global operator new.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "allocation_limit.hpp"
#include "library/picture_lock.hpp"
#include "picture_fixtures.hpp"
#include "temp_folder.hpp"

namespace {

class PictureLockMemory : public fixtures::TempFolderTest {};

TEST_F(PictureLockMemory, AConstructorThatRunsOutOfMemoryHoldsNeitherName) {
    const std::string old_name = path("a.jpg"), new_name = path("b.jpg");
    fixtures::write_file(old_name, "a");
    long failures = 0;
    for (long allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 10000) << "the lock was never had";
        fixtures::allocations_left = allowed;
        bool had = false;
        try {
            lexin::PictureLock rename(old_name, new_name);
            fixtures::allocations_left = fixtures::unlimited_allocations;
            had = true;
        } catch (const std::bad_alloc&) {
            fixtures::allocations_left = fixtures::unlimited_allocations;
            ++failures;
        }
        // Another thread takes each name in turn; a name left held would keep it waiting.
        // Detached, so that a failing test reports rather than waits with it.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> free = done->get_future();
        std::thread([done, old_name, new_name] {
            { lexin::PictureLock first(old_name); }
            { lexin::PictureLock second(new_name); }
            done->set_value();
        }).detach();
        ASSERT_EQ(free.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << "a name stayed locked after " << allowed << " allocations";
        if (had) break;
    }
    EXPECT_GT(failures, 2);
}

}  // namespace
