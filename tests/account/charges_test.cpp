/*
 * Checks that charges queued in the background reach the right path with the right authorization,
 * and what happens to them when the program ends. An order carries its own authorization from the
 * moment it is queued; sending happens later on other threads, so tests wait for the queue before
 * they look at recorded requests or logs. Ending closes the queue for the whole process, so the
 * tests of that step run it in a child process and report through exit codes.
 */
#include <cstdlib>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "account/api_service.hpp"
#include "account/auth_service.hpp"
#include "account/charges.hpp"
#include "account/session.hpp"
#include "account_fixtures.hpp"
#include "stand_ins.hpp"

namespace lexin::account {
namespace {

using json::Json;
using testing::captured_output;

// The process-wide API service cell, pointed at one set of stand-ins for the
// whole suite through the run's test settings.
class ChargesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        stand_ins = new testing::StandIns();
        ::setenv("LEXIN_ACCOUNT_ORIGIN", stand_ins->origin().c_str(), 1);
        ::setenv("LEXIN_CA_FILE", stand_ins->ca().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete stand_ins;
        stand_ins = nullptr;
    }
    void SetUp() override { stand_ins->clear(); }

    ChargeOrder order(std::optional<std::string> authorization) const {
        return ChargeOrder{stand_ins->origin(), "u1", "pic 1.jpg", std::move(authorization)};
    }

    // Sorts the requests by path because arrival order says nothing. Two requests to one path
    // would leave only the later one, so callers queue each kind once.
    static std::map<std::string, Json> sent_by_path() {
        std::map<std::string, Json> sent;
        for (const Json& request : stand_ins->requests()) sent[request["path"]] = request;
        return sent;
    }

    static testing::StandIns* stand_ins;
};

testing::StandIns* ChargesTest::stand_ins = nullptr;

TEST_F(ChargesTest, EachKindPostsToItsPathWithTheCapturedAuthorization) {
    const struct {
        ChargeKind kind;
        const char* path;
    } cases[] = {{ChargeKind::normal, "/api/client_insertdeductions"},
                 {ChargeKind::getty, "/api/client_insertdeductions_getty"},
                 {ChargeKind::prompt, "/api/client_insertdeductions_prompt"},
                 {ChargeKind::normal_enhanced, "/api/client_insertNormalEnhancedDeductions"},
                 {ChargeKind::getty_enhanced, "/api/client_insertdeductions_getty_enhanced"}};
    std::string out = captured_output([&] {
        // Each order gets a different authorization, "Bearer m0" to "Bearer m4", so a value sent
        // with the wrong charge shows up below.
        for (int method = 0; method < 5; ++method)
            queue_batch_charge(cases[method].kind, method, order("Bearer m" + std::to_string(method)));
        // Waiting inside the capture matters twice: the workers' log lines end up in `out`, and
        // every request has been recorded by the time it is looked up.
        wait_for_queued_charges();
    });
    // Charges go out a few at once, so they may arrive in any order.
    std::map<std::string, Json> sent = sent_by_path();
    ASSERT_EQ(sent.size(), 5u);
    for (int method = 0; method < 5; ++method) {
        SCOPED_TRACE(method);
        const Json& request = sent[cases[method].path];
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["body"], R"({"filename":"pic 1.jpg","userid":"u1"})");
        EXPECT_EQ(request["headers"]["content-type"], "application/json");
        EXPECT_EQ(request["headers"]["authorization"], "Bearer m" + std::to_string(method));
    }
    EXPECT_NE(out.find("[DEBUG] Batch deduct: method=3, user=u1, file=pic 1.jpg\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[DEBUG] Batch deduct_normal_enhanced success\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[DEBUG deduct_getty] Sending request to: " + stand_ins->origin() +
                       "/api/client_insertdeductions_getty\n"),
              std::string::npos);
    EXPECT_EQ(out.find("Batch deduct_normal error"), std::string::npos);
}

TEST_F(ChargesTest, TheSlotAtSendingTimeIsNeverUsed) {
    captured_output([&] {
        // Puts another user's token in the slot, as if someone else had signed in between queueing
        // and sending. The order without authorization must then go out with none, not with this
        // one.
        set_auth_token(*api_service()->lock(), "CANARY-other-user");
        queue_single_charge(ChargeKind::getty, order(std::nullopt));
        queue_single_charge(ChargeKind::prompt, order("Bearer queued"));
        wait_for_queued_charges();
    });
    std::map<std::string, Json> sent = sent_by_path();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent["/api/client_insertdeductions_getty"]["headers"].contains("authorization"));
    EXPECT_EQ(sent["/api/client_insertdeductions_prompt"]["headers"]["authorization"], "Bearer queued");
}

TEST_F(ChargesTest, ASlowChargeDoesNotHoldUpTheNextOnes) {
    // The delay is long enough for the second charge to finish first, unless charges are sent
    // strictly one after another.
    stand_ins->script(Json{{"path", "/api/client_insertdeductions"}, {"delay_ms", 2000}});
    std::string out = captured_output([&] {
        queue_batch_charge(ChargeKind::normal, 0, order(std::nullopt));
        queue_batch_charge(ChargeKind::getty, 1, order(std::nullopt));
        wait_for_queued_charges();
    });
    const auto slow = out.find("[DEBUG] Batch deduct_normal success");
    const auto quick = out.find("[DEBUG] Batch deduct_getty success");
    // Both lines must be present before their positions are compared, since a missing one yields
    // npos, the largest position.
    ASSERT_NE(slow, std::string::npos) << out;
    ASSERT_NE(quick, std::string::npos) << out;
    EXPECT_LT(quick, slow) << "the second charge went out while the first waited for its reply";
}

TEST_F(ChargesTest, AnyReplyIsASuccessAndOnlyTheNormalTaskReportsItsOutcome) {
    // Neither the error status nor a body that is no JSON makes the charge fail: any complete
    // reply counts, and the status is only logged.
    stand_ins->script(Json{{"path", "/api/client_insertdeductions"}, {"status", 500}, {"body", "<html>"}});
    std::string out = captured_output([&] {
        queue_single_charge(ChargeKind::normal, order(std::nullopt));
        wait_for_queued_charges();
    });
    EXPECT_NE(out.find("[DEBUG] Background: starting deductions for user: u1, file: pic 1.jpg\n"), std::string::npos);
    EXPECT_NE(out.find("[DEBUG deduct_normal] Response status: 500\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[DEBUG] Background: deductions inserted successfully\n"), std::string::npos);

    // With nobody listening on the port no reply comes at all, which is the case that does count
    // as a failure.
    ChargeOrder unreachable{"https://127.0.0.1:1", "u1", "f.jpg", std::nullopt};
    out = captured_output([&] {
        queue_single_charge(ChargeKind::normal, unreachable);
        queue_single_charge(ChargeKind::getty, unreachable);
        wait_for_queued_charges();
    });
    EXPECT_NE(out.find("[DEBUG] Background: deductions failed: error sending request for url (https://127.0.0.1:1/"),
              std::string::npos) << out;
    EXPECT_EQ(out.find("Background: deductions failed", out.find("[DEBUG deduct_getty]")), std::string::npos)
        << "the other tasks drop the outcome";
}

TEST_F(ChargesTest, SignOutEmptiesTheAuthorizationSlot) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("lexin-signout-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto app = std::make_shared<testing::FolderAppHandle>(folder);
    {
        // The lock is held only within these braces. Signing out clears the token of this same
        // service, so it could not get on while the test still held the lock.
        auto auth = auth_service()->lock();
        // The fake starts empty, so the sign-out also shows that a token missing from the keychain
        // is no failure.
        auth->keychain = std::make_shared<testing::FakeKeychain>();
        auth->app_handle = app;
        auth->token = "t";
    }
    captured_output([&] { set_auth_token(*api_service()->lock(), "t"); });
    ASSERT_TRUE(logout(*app));
    EXPECT_FALSE(has_auth_token(*api_service()->lock()));
    EXPECT_FALSE(auth_service()->lock()->token);
    std::filesystem::remove_all(folder);
}

// A save under way when the end begins: the end waits for it and sends the
// charge that follows it, and no save begins once the end has. The end of the
// program closes the process-wide queue for good, so this runs in a child
// process of its own; its exit status tells which step failed.
void save_under_way_at_the_end(const testing::StandIns& stand_ins, const ChargeOrder& order) {
    // Keeps the save open until the reset further down; while it is held the end cannot complete.
    auto save = begin_charged_save();
    if (!save) std::_Exit(2);
    // Runs the end on another thread, because it blocks until the open save is released and this
    // thread has to release it.
    auto ended = std::async(std::launch::async, [] { return finish_charges(std::chrono::seconds(60)); });
    // Spins until the end has begun, which shows as a refused save. Saves granted before that are
    // dropped at once and hold nothing up.
    while (begin_charged_save()) {}
    // A zero wait only asks for the state. A finished end at this point would mean it did not wait
    // for the open save.
    if (ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready) std::_Exit(3);
    // Must come before the reset: the save is still open, so the queue has to take its charge
    // although the end has begun.
    queue_batch_charge(ChargeKind::normal, 0, order);
    save.reset();
    // The result is the number of charges left unsent, so anything but 0 means that the charge was
    // not delivered within the 60 seconds.
    if (ended.get() != 0) std::_Exit(4);
    if (report_unsent_charges() != 0) std::_Exit(5);
    if (stand_ins.requests().size() != 1) std::_Exit(6);
    std::fflush(nullptr);
    // Leaves without running destructors or exit handlers, so only the steps above decide the
    // status. Buffered output may be lost that way, hence the flush before it.
    std::_Exit(0);
}

TEST_F(ChargesTest, TheEndWaitsForASaveUnderWayAndSendsItsCharge) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(save_under_way_at_the_end(*stand_ins, order(std::nullopt)), ::testing::ExitedWithCode(0), "");
}

// The end of the program closes the process-wide queue for good, so this runs
// in a child process of its own.
void charge_after_the_end_wait() {
    // No request is expected to leave, so the address needs no listener.
    const ChargeOrder order{"https://127.0.0.1:9", "u1", "late.jpg", std::nullopt};
    // With nothing queued even a wait of zero succeeds, and from here on the queue is closed.
    if (finish_charges(std::chrono::milliseconds(0)) != 0) std::_Exit(2);
    queue_single_charge(ChargeKind::normal, order);  // saved during the teardown
    queue_batch_charge(ChargeKind::getty, 1, order);
    // Returns the number of unsent charges as well as logging it, and both orders queued since the
    // wait must be in it.
    if (report_unsent_charges() != 2) std::_Exit(3);
    queue_batch_charge(ChargeKind::prompt, 2, order);  // saved after the report
    std::fflush(nullptr);
    std::_Exit(0);
}

TEST(ChargesAtTheEnd, ChargesQueuedAfterTheWaitAreCountedInTheWarning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against the child's standard error. The first warning counts the two
    // charges queued after the wait; the third charge comes after that report and brings a new
    // warning with the running total, 2 + 1 = 3. Other lines may stand between the two.
    EXPECT_EXIT(charge_after_the_end_wait(), ::testing::ExitedWithCode(0),
                "\\[WARN\\] Charges not sent before the program ended: 2\n"
                "(.*\n)*\\[WARN\\] Charges not sent before the program ended: 3\n");
}

}  // namespace
}  // namespace lexin::account
