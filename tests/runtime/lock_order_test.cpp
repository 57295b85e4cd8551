/*
 * Checks the fixed order in which locks may be taken: picture, database, file_service, connection.
 * The first test reads the marks while locks are held and after they are gone; the second, in
 * debug builds only, expects the process to stop on a wrong order.
 */
#include "runtime/lock_order.hpp"

#include <gtest/gtest.h>

#include <mutex>

using lexin::runtime::holds_lock;
using lexin::runtime::LockRank;
using lexin::runtime::LockRankMark;
using lexin::runtime::RankedMutex;

TEST(LockOrder, LocksTakenInTheOrderAreMarkedWhileHeld) {
    RankedMutex<LockRank::database> database;
    {
        LockRankMark picture(LockRank::picture);
        std::lock_guard database_hold(database);
        // Skipping file_service is allowed; ranks only have to rise.
        LockRankMark connection(LockRank::connection);
        EXPECT_TRUE(holds_lock(LockRank::picture));
        EXPECT_TRUE(holds_lock(LockRank::database));
        EXPECT_FALSE(holds_lock(LockRank::file_service));
        EXPECT_TRUE(holds_lock(LockRank::connection));
    }
    for (auto rank : {LockRank::picture, LockRank::database, LockRank::connection}) EXPECT_FALSE(holds_lock(rank));
}

#ifndef NDEBUG
// Each pair: held, then taken against the order.
TEST(LockOrderDeathTest, ALockTakenAgainstTheOrderStopsADebugBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Equal ranks count as wrong too, so a thread cannot hold two pictures at once.
    const struct {
        LockRank held, taken;
    } wrong[] = {
        {LockRank::database, LockRank::picture},     {LockRank::picture, LockRank::picture},
        {LockRank::file_service, LockRank::database}, {LockRank::database, LockRank::database},
        {LockRank::connection, LockRank::file_service},
    };
    for (const auto& [held, taken] : wrong)
        EXPECT_DEATH(
            {
                LockRankMark first(held);
                LockRankMark second(taken);
            },
            "locks are taken in the order");
}
#endif
