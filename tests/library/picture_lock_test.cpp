#include "library/picture_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "library/sqlite_service.hpp"
#include "picture_fixtures.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

class PictureLockKey : public fixtures::TempFolderTest {};

// Every spelling of one file, and of a name not yet there, keys one lock.
TEST_F(PictureLockKey, IsTheRealPathWhateverTheSpelling) {
    fs::create_directories(dir_ / "sub");
    fixtures::write_file(path("sub/a.jpg"), "a");
    fs::create_symlink(dir_ / "sub", dir_ / "link");
    const std::string real = fs::canonical(dir_ / "sub" / "a.jpg").string();
    for (const std::string& spelling : {path("sub/a.jpg"), path("sub/../sub/a.jpg"), path("link/a.jpg")})
        EXPECT_EQ(lexin::picture_lock_key(spelling), real) << spelling;
    const std::string missing = fs::canonical(dir_ / "sub").string() + "/new.jpg";
    EXPECT_EQ(lexin::picture_lock_key(path("link/new.jpg")), missing);
    EXPECT_EQ(lexin::picture_lock_key("/no/such/folder/x.jpg"), "/no/such/folder/x.jpg");
}

TEST_F(PictureLockKey, BothNamesOfARenameAreHeldTogether) {
    const std::string file = path("a.jpg");
    fixtures::write_file(file, "a");
    { lexin::PictureLock rename(file, path("b.jpg")); }
    { lexin::PictureLock same(file, file); }  // one name given twice is held once
    lexin::PictureLock again(path("b.jpg"));   // and both were released
}

#ifndef NDEBUG
// The database lock marks itself held: a picture's lock taken inside it is
// caught, whoever took the database lock.
TEST(PictureLockDeathTest, APictureLockInsideTheDatabaseLockStopsADebugBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(lexin::with_database([](const lexin::DbHandle&) { lexin::PictureLock picture("/tmp/x.jpg"); }),
                 "locks are taken in the order");
    EXPECT_DEATH(
        {
            auto database = lexin::get_database()->lock();
            lexin::PictureLock picture("/tmp/x.jpg");
        },
        "locks are taken in the order");
}
#endif

}  // namespace
