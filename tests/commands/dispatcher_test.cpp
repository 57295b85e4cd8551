#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "commands/command_table.hpp"
#include "scripted_app_handle.hpp"

using lexin::json::Json;

namespace {

struct Outcome {
    bool ok;
    std::string text;
};

std::future<Outcome> call(const std::string& name, Json args) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    lexin::CommandCall c;
    c.name = name;
    c.args = std::move(args);
    c.app = std::make_shared<lexin::testing::ScriptedAppHandle>();
    c.reply = [promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); };
    if (!lexin::dispatch_command(std::move(c))) promise->set_value({false, lexin::command_not_found(name)});
    return future;
}

}  // namespace

TEST(Dispatcher, HasExactlyTheThirtySixCommands) { EXPECT_EQ(lexin::command_table().size(), 36u); }

TEST(Dispatcher, MatchesNamesExactly) {
    for (const char* name : {"Login", " login", "login ", "", "get_normal_keywords_and_more_xx"}) {
        auto got = call(name, Json::object()).get();
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.text, std::string("Command ") + name + " not found");
    }
}

TEST(Dispatcher, AppVersionIgnoresItsArguments) {
    for (Json args : {Json::object(), Json::array({1, 2}), Json(nullptr), Json("x")}) {
        auto got = call("get_app_version", args).get();
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(got.text, "\"1.0.9\"");
    }
}

TEST(Dispatcher, RefusedArgumentOfAKnownCommandRepliesThroughTheTask) {
    auto got = call("get_normal_keywords", Json{{"enorcn", 0}, {"preinput", ""}}).get();
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.text,
              "invalid args `filePath` for command `get_normal_keywords`: command get_normal_keywords missing "
              "required key filePath");
}
