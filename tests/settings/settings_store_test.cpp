#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings_store.hpp"
#include "temp_folder.hpp"

namespace lexin {
namespace {

namespace fs = std::filesystem;
using json::Json;

class SettingsStoreTest : public fixtures::TempFolderTest {
protected:
    std::shared_ptr<SettingsStore> open(const std::string& name) {
        auto store = open_store_in(dir_, name);
        EXPECT_TRUE(store) << (store ? "" : store.error());
        return store ? *store : nullptr;
    }

    static Json read_json(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return Json::parse(text.str(), nullptr, false);
    }

    // The warning that opening the store file `name` writes when it cannot be read.
    std::string warning(const std::string& name, const std::string& said) const {
        return "[WARN] Settings store " + (dir_ / name).string() + " cannot be read (" + said + "\n";
    }

    static bool wait_for_file(const fs::path& file) {
        for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(file);
    }
};

TEST_F(SettingsStoreTest, SavesShortlyAfterTheLastChangeWithOwnerOnlyMode) {
    auto store = open("user_state.json");
    store->set("user_state", Json("{\"email\":\"a@b.c\"}"));
    store->set("other", Json(2));
    EXPECT_FALSE(fs::exists(dir_ / "user_state.json"));  // not before the delay
    ASSERT_TRUE(wait_for_file(dir_ / "user_state.json"));
    EXPECT_EQ(read_json(dir_ / "user_state.json"),
              (Json{{"other", 2}, {"user_state", "{\"email\":\"a@b.c\"}"}}));
    struct stat status {};
    ASSERT_EQ(::stat((dir_ / "user_state.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    for (const auto& entry : fs::directory_iterator(dir_))  // no side file left behind
        EXPECT_EQ(entry.path().filename(), "user_state.json");
}

TEST_F(SettingsStoreTest, OneStorePerFile) {
    auto first = open("a.json");
    auto again = open("a.json");
    auto other = open("b.json");
    EXPECT_EQ(first.get(), again.get());
    EXPECT_NE(first.get(), other.get());
    first->set("k", Json(1));
    EXPECT_EQ(again->get("k"), Json(1));
    EXPECT_FALSE(other->get("k"));
}

TEST_F(SettingsStoreTest, OpensWhatAnEarlierRunSaved) {
    std::ofstream(dir_ / "saved.json") << R"({"user_state":"{}","n":[1,2]})";
    auto store = open("saved.json");
    EXPECT_EQ(store->get("user_state"), Json("{}"));
    EXPECT_EQ(store->get("n"), (Json{1, 2}));
    EXPECT_FALSE(store->get("missing"));
}

// A missing file opens empty without a word; one that is there but cannot be
// used opens empty too, and a warning names it and the reason, since the
// next save replaces it.
TEST_F(SettingsStoreTest, CorruptOrMissingFileOpensEmpty) {
    std::ofstream(dir_ / "corrupt.json") << "{\"user_state\": ";
    std::ofstream(dir_ / "array.json") << "[1,2]";
    const std::string replaced = "); it opens empty, and its next save replaces it";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"corrupt.json", warning("corrupt.json", "EOF while parsing a value at line 1 column 15" + replaced)},
        {"array.json", warning("array.json", "not a JSON object" + replaced)},
        {"absent.json", ""},
    };
    for (const auto& [name, said] : cases) {
        ::testing::internal::CaptureStdout();
        auto store = open(name);
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(store->get("user_state")) << name;
        EXPECT_EQ(log, said) << name;
    }
    auto store = open("corrupt.json");
    store->set("fresh", Json(true));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(read_json(dir_ / "corrupt.json"), (Json{{"fresh", true}}));
}

// A FIFO would hang start-up and a link to /dev/zero read without end: they
// open empty at once, as a corrupt file does, and the next save puts a
// regular file in their place, never writing through the link; a folder
// stays, and the warning says which are replaced.
TEST_F(SettingsStoreTest, WhatIsNotARegularFileOfSaneSizeOpensEmptyAndIsReplacedBySaving) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero.json");
    std::ofstream(dir_ / "huge.json") << "{\"user_state\":\"" << std::string(2 << 20, 'x') << "\"}";
    fs::create_directory(dir_ / "folder.json");
    const std::string replaced = "); it opens empty, and its next save replaces it";
    const std::pair<const char*, std::string> cases[] = {
        {"fifo.json", "not a regular file" + replaced},
        {"zero.json", "not a regular file" + replaced},
        {"huge.json", "larger than 1048576 bytes" + replaced},
        {"folder.json", "Is a directory (os error 21)); it opens empty"},
    };
    for (const auto& [name, said] : cases) {
        ::testing::internal::CaptureStdout();
        auto store = open(name);
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(log, warning(name, said));
        EXPECT_FALSE(store->get("user_state")) << name;
        store->set("a", Json(1));
        EXPECT_EQ(store->save().has_value(), std::string(name) != "folder.json") << name;
    }
    for (const char* name : {"fifo.json", "zero.json", "huge.json"}) {
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / name))) << name;
        EXPECT_EQ(read_json(dir_ / name), (Json{{"a", 1}})) << name;
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.json"));
}

// The store's file is replaced by name: a link put in its place, now or while
// it is saved, is replaced and the file it names stays as it was.
TEST_F(SettingsStoreTest, ALinkInItsPlaceIsReplacedNotWrittenThrough) {
    const fs::path outside = dir_ / "outside.json";
    std::ofstream(outside) << R"({"kept":true})";
    fs::create_symlink(outside, dir_ / "linked.json");
    auto store = open("linked.json");
    store->set("a", Json(1));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(store->save());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[WARN] Settings store " + (dir_ / "linked.json").string() +
                  " was a symbolic link, not a regular file; it is replaced\n");
    EXPECT_FALSE(fs::is_symlink(dir_ / "linked.json"));
    EXPECT_EQ(read_json(dir_ / "linked.json"), (Json{{"a", 1}, {"kept", true}}));
    EXPECT_EQ(read_json(outside), (Json{{"kept", true}}));
}

TEST_F(SettingsStoreTest, SaveAndClearAndFlush) {
    auto store = open("now.json");
    store->set("a", Json(1));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(read_json(dir_ / "now.json"), (Json{{"a", 1}}));
    store->clear();
    flush_settings_stores();  // what the program does when it ends
    EXPECT_EQ(read_json(dir_ / "now.json"), Json::object());
}

TEST_F(SettingsStoreTest, ReportsAFileThatCannotBeWritten) {
    std::ofstream(dir_ / "plain-file") << "x";
    auto store = open_settings_store(dir_ / "plain-file" / "store.json");
    ASSERT_TRUE(store);
    (*store)->set("a", Json(1));
    EXPECT_FALSE((*store)->save());
}

TEST_F(SettingsStoreTest, RefusesNamesThatAreNotPlainFileNames) {
    for (const char* name : {"", ".", "..", "../escape.json", "a/b.json"})
        EXPECT_FALSE(open_store_in(dir_, name)) << name;
}

}  // namespace
}  // namespace lexin
