/*
 * Sends calls through the dispatcher and the task starter and checks what comes back through the
 * reply handle. A call carries its name, arguments, app handle and reply function, and the helpers
 * turn that reply into a future the test can wait on. Known names are answered by their task,
 * while for an unknown name dispatch_command returns false and the caller has to reply itself.
 * Tests that need a special body skip the name lookup and hand a function straight to
 * start_command_task.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "commands/command_table.hpp"
#include "scripted_app_handle.hpp"

using lexin::json::Json;

namespace {

struct Outcome {
    bool ok;
    std::string text;
};

lexin::CommandCall make_call(const std::string& name, Json args, lexin::ReplyFn reply) {
    lexin::CommandCall c;
    c.name = name;
    c.args = std::move(args);
    c.app = std::make_shared<lexin::testing::ScriptedAppHandle>();
    c.reply = std::move(reply);
    return c;
}

// A reply handle that hands the reply to a future.
std::pair<lexin::ReplyFn, std::future<Outcome>> reply_to_future() {
    // A promise can't be copied but the reply handle is, so the copies share one promise through
    // the pointer. It takes a single value: a second reply through the same handle would throw
    // std::future_error.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    return {[promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); }, std::move(future)};
}

std::future<Outcome> call(const std::string& name, Json args) {
    auto [reply, future] = reply_to_future();
    if (!lexin::dispatch_command(make_call(name, std::move(args), reply))) reply(false, lexin::command_not_found(name));
    // The move is required, because a structured binding is not moved implicitly on return and a
    // future has no copy.
    return std::move(future);
}

// The slow body of the ordering test waits until the fast call has replied.
std::shared_future<void> fast_call_replied;

lexin::Reply slow_body(lexin::CommandContext&) {
    // The limit turns a pool that runs one call at a time into a failed comparison instead of a
    // test that hangs: the body then returns the other text.
    if (fast_call_replied.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        return Json("slow, and the fast call never replied");
    }
    return Json("slow");
}

lexin::Reply fast_body(lexin::CommandContext&) { return Json("fast"); }

lexin::Reply throwing_body(lexin::CommandContext&) { throw std::runtime_error("disk on fire"); }

lexin::Reply throwing_non_exception_body(lexin::CommandContext&) { throw 7; }

}  // namespace

// Adding or dropping a command means changing this number too.
TEST(Dispatcher, HasExactlyTheThirtySixCommands) { EXPECT_EQ(lexin::command_table().size(), 36u); }

TEST(Dispatcher, MatchesNamesExactly) {
    for (const char* name : {"Login", " login", "login ", "", "get_normal_keywords_and_more_xx"}) {
        auto got = call(name, Json::object()).get();
        EXPECT_FALSE(got.ok);
        // The name is echoed untrimmed, so the empty name gives two spaces in a row between
        // "Command" and "not found".
        EXPECT_EQ(got.text, std::string("Command ") + name + " not found");
    }
}

TEST(Dispatcher, AppVersionIgnoresItsArguments) {
    for (Json args : {Json::object(), Json::array({1, 2}), Json(nullptr), Json("x")}) {
        auto got = call("get_app_version", args).get();
        EXPECT_TRUE(got.ok);
        // A successful reply is JSON text, so the quotes belong to it.
        EXPECT_EQ(got.text, "\"1.0.9\"");
    }
}

TEST(Dispatcher, RefusedArgumentOfAKnownCommandRepliesThroughTheTask) {
    // The command is known, so the failure has to come from the dispatched call; the fallback in
    // call() would have said "not found".
    auto got = call("get_normal_keywords", Json{{"enorcn", 0}, {"preinput", ""}}).get();
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.text,
              "invalid args `filePath` for command `get_normal_keywords`: command get_normal_keywords missing "
              "required key filePath");
}

TEST(Dispatcher, RepliesInCompletionOrderNotCallOrder) {
    std::promise<void> fast_replied;
    // Set before either task starts, because slow_body reads this variable from another thread.
    fast_call_replied = fast_replied.get_future().share();
    std::mutex mutex;
    std::vector<std::string> replies;
    auto [slow_reply, slow_done] = reply_to_future();
    auto [fast_reply, fast_done] = reply_to_future();
    lexin::start_command_task(&slow_body, make_call("slow", Json::object(), [&, slow_reply](bool ok, std::string text) {
                                  { std::lock_guard hold(mutex); replies.push_back(text); }
                                  // Replying comes after the push, so once slow_done is ready its
                                  // entry is in the list.
                                  slow_reply(ok, text);
                              }));
    lexin::start_command_task(&fast_body, make_call("fast", Json::object(), [&, fast_reply](bool ok, std::string text) {
                                  { std::lock_guard hold(mutex); replies.push_back(text); }
                                  // Releases the slow body only after "fast" has been recorded,
                                  // which fixes the order of the two entries.
                                  fast_replied.set_value();
                                  fast_reply(ok, text);
                              }));
    EXPECT_EQ(slow_done.get().text, "\"slow\"");
    // The slow reply can arrive before the fast handler has finished. Both handlers refer to
    // locals of this test, so it must not go on before both are through.
    fast_done.wait();
    EXPECT_EQ(replies, (std::vector<std::string>{"\"fast\"", "\"slow\""}));
}

TEST(Dispatcher, ABodyThatThrowsGetsExactlyOneFailureReply) {
    // Text from a std::exception is appended after a colon; a thrown value of another type, such
    // as the 7, leaves only the command name.
    const struct {
        lexin::CommandBody body;
        std::string text;
    } cases[] = {
        {&throwing_body, "internal error in command boom: disk on fire"},
        {&throwing_non_exception_body, "internal error in command boom"},
    };
    for (const auto& c : cases) {
        // Shared ownership keeps the counter alive for a reply that arrives after this round of
        // the loop.
        auto count = std::make_shared<std::atomic<int>>(0);
        auto [reply, done] = reply_to_future();
        lexin::start_command_task(c.body, make_call("boom", Json::object(), [count, reply](bool ok, std::string text) {
                                      // Just the first reply is passed on, since a second one
                                      // would throw at the promise; the counter still sees it.
                                      if (++*count == 1) reply(ok, std::move(text));
                                  }));
        const Outcome got = done.get();
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.text, c.text);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // room for a wrong second reply
        EXPECT_EQ(*count, 1);
    }
    // The process and the pool carry on.
    EXPECT_EQ(call("get_app_version", Json::object()).get().text, "\"1.0.9\"");
}
