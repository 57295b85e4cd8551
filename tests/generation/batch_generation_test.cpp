/*
 * Runs batch_process_keywords against an app handle that records events, and checks both the
 * returned reply and what was emitted on the way. A test sets the account first, then calls the
 * batch, then reads the log through events(). Since gtest builds a new fixture for each test, the
 * log starts empty every time, but within one test it keeps growing across calls.
 */
#include "generation/batch_generation.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "account_fixture.hpp"
#include "picture_fixtures.hpp"
#include "scripted_app_handle.hpp"
#include "temp_folder.hpp"

using fixtures::Account;
using fixtures::set_account;
using lexin::json::Json;

namespace {

// The events a batch emitted, in the order they were emitted.
class RecordingApp : public lexin::testing::ScriptedAppHandle {
public:
    // The base is built before mutex_ and events_, so the callback captures this while they do not
    // exist yet. It may run only once the whole object has been constructed.
    RecordingApp()
        : ScriptedAppHandle([this](std::string_view event, const Json& payload) {
              std::lock_guard hold(mutex_);
              events_.push_back({{"event", event}, {"payload", payload}});
          }) {}
    // Hands out a copy made under the lock, so a test can go through it while the handle is still
    // free to record.
    Json events() const {
        std::lock_guard hold(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    // Starts as an array, not null, so that a log without events equals Json::array().
    Json events_ = Json::array();
};


class BatchGeneration : public fixtures::TempFolderTest {
protected:
    std::string picture(const std::string& name) {
        fixtures::write_jpeg(path(name), 8, 8, JCS_RGB, {1, 2, 3});
        return path(name);
    }

    // Folds both outcomes into one string so that a table can hold them: a list comes back as its
    // JSON text, a failure with "error " in front.
    std::string reply(const std::vector<std::string>& paths, int method = 0) {
        auto got = lexin::batch_process_keywords(app_, paths, method, 0, "");
        return got ? lexin::json::to_text(*got) : "error " + got.error();
    }

    RecordingApp app_;
};

// The overdue answer wins over a missing user and a missing token. Overdue and no token come back
// as a successful one-entry list, while the other gates are real errors.
TEST_F(BatchGeneration, GatesAnswerWithoutAnyEvent) {
    const std::vector<std::string> paths{picture("a.jpg")};
    const struct {
        const char* name;
        Account account;
        std::string reply;
    } cases[] = {
        {"overdue, even without a token", {.overdue = true, .token = false}, R"(["账户已欠费，请联系管理员"])"},
        {"overdue without a user", {.overdue = true, .user = false}, R"(["账户已欠费，请联系管理员"])"},
        {"no user", {.user = false}, "error User not logged in"},
        {"no address", {.address = nullptr}, "error Server URL not configured"},
        {"no token", {.token = false}, R"(["No token found"])"},
        {"address not https", {.address = "ftp://gen.example"},
         "error Refused generation service address (https only): ftp://gen.example"},
    };
    for (const auto& c : cases) {
        set_account(c.account);
        EXPECT_EQ(reply(paths), c.reply) << c.name;
    }
    // All rows share app_, so this one check after the loop covers every gate.
    EXPECT_EQ(app_.events(), Json::array());
}

// With nothing to process there is no progress event, only the completion with 0 of 0.
TEST_F(BatchGeneration, EmptyListCompletesAtOnce) {
    set_account({});
    EXPECT_EQ(reply({}), "[]");
    EXPECT_EQ(lexin::json::to_text(app_.events()),
              R"([{"event":"processing-complete","payload":{"processed":0,"total":0}}])");
}

TEST_F(BatchGeneration, EntriesKeepListOrderWhateverEachOutcome) {
    set_account({});
    const std::string good = picture("good.jpg");
    fixtures::write_file(path("corrupt.jpg"), "not a picture");
    const std::vector<std::string> paths{path("missing.jpg"), good, path("corrupt.jpg"), path("missing.jpg")};
    auto got = lexin::batch_process_keywords(app_, paths, 0, 0, "");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 4u);
    EXPECT_EQ((*got)[0]["message"], "写入权限不足");
    // The good picture gets as far as the request, which fails at port 1 of the local machine.
    EXPECT_TRUE((*got)[1]["error"].get<std::string>().starts_with("error sending request for url (https://127.0.0.1:1/normal)"));
    EXPECT_TRUE((*got)[2]["error"].get<std::string>().starts_with("Failed to open image"));
    EXPECT_EQ((*got)[3], (*got)[0]);
}

TEST_F(BatchGeneration, ProgressCountsEveryPictureOnceAndCompletionComesLast) {
    set_account({});
    const std::vector<std::string> paths{picture("a.jpg"), picture("b.jpg"), picture("c.jpg")};
    // Method 7 is refused for each picture, yet each refusal still counts as processed.
    EXPECT_EQ(reply(paths, 7), R"(["Invalid method","Invalid method","Invalid method"])");
    const Json events = app_.events();
    ASSERT_EQ(events.size(), 4u);
    std::vector<int> progress;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i]["event"], "processing-progress");
        EXPECT_EQ(events[i]["payload"]["total"], 3);
        progress.push_back(events[i]["payload"]["progress"].get<int>());
        // Whole-number division gives 33, 66 and 100 for 1, 2 and 3 of 3. Both numbers come from
        // the same event, so they must agree.
        EXPECT_EQ(events[i]["payload"]["processed"].get<int>() * 100 / 3, progress.back());
    }
    // Sorted first, so the test does not depend on the order in which the progress events arrive.
    std::sort(progress.begin(), progress.end());
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(lexin::json::to_text(events[3]),
              R"({"event":"processing-complete","payload":{"processed":3,"total":3}})");
}

}  // namespace
