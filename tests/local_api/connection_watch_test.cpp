#include "local_api/connection_watch.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <thread>

namespace {

using lexin::local_api::ConnectionWatch;
using namespace std::chrono_literals;

// A connection as the watch sees it: the server's end, and the client's.
struct Pair {
    std::array<int, 2> ends{-1, -1};
    Pair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()); }
    ~Pair() {
        for (int end : ends) ::close(end);
    }
    int server() const { return ends[0]; }
    // Whether the server's end was shut down: the client reads its end.
    bool let_go() const {
        char byte;
        return ::recv(ends[1], &byte, 1, MSG_DONTWAIT) == 0;
    }
};

TEST(ConnectionWatch, BeyondTheCapTheLongestWaitingGoesButNeverOneInWork) {
    // Deadlines far off: only the cap acts here.
    ConnectionWatch watch({.max_open = 2, .request_limit = 1h, .answer_limit = 1h, .check_interval = 1h});
    Pair working, idle, newer, newest, refused;
    ConnectionWatch::Link* a = watch.opened(working.server());
    ASSERT_TRUE(watch.start_work(*watch.request_whole(a, [] {})));
    ConnectionWatch::Link* b = watch.opened(idle.server());
    ConnectionWatch::Link* c = watch.opened(newer.server());
    EXPECT_FALSE(working.let_go());
    EXPECT_TRUE(idle.let_go()) << "it waited longest for its request";
    EXPECT_FALSE(newer.let_go());

    // Answered, the first waits anew, so the one that has waited since before goes.
    watch.answer_ready(a);
    watch.answered(a);
    ConnectionWatch::Link* d = watch.opened(newest.server());
    EXPECT_TRUE(newer.let_go());
    EXPECT_FALSE(working.let_go());
    EXPECT_FALSE(newest.let_go());

    // With every kept connection in work, the new one itself goes.
    ASSERT_TRUE(watch.start_work(*watch.request_whole(a, [] {})));
    ASSERT_TRUE(watch.start_work(*watch.request_whole(d, [] {})));
    ConnectionWatch::Link* e = watch.opened(refused.server());
    EXPECT_TRUE(refused.let_go());
    EXPECT_FALSE(working.let_go());
    EXPECT_FALSE(newest.let_go());

    for (ConnectionWatch::Link* link : {a, b, c, d, e}) watch.closed(link);
}

// A connection that waits for a worker makes way for a new one first, then one
// whose answer the client does not take, then one that waits for its request,
// however recent: a new client's connection goes last. One let go while it
// waited for a worker is given back to the server at once, and the worker
// does nothing for it.
TEST(ConnectionWatch, AWaitForAWorkerMakesWayFirstThenAnAnswerNotTakenThenAWaitForARequest) {
    ConnectionWatch watch({.max_open = 3, .request_limit = 1h, .answer_limit = 1h, .check_interval = 1h});
    Pair queued, sending, idle, first_new, second_new, third_new;
    ConnectionWatch::Link* i = watch.opened(idle.server());
    ConnectionWatch::Link* s = watch.opened(sending.server());
    int given_back = 0;
    ASSERT_TRUE(watch.start_work(*watch.request_whole(s, [&] { ++given_back; })));
    watch.answer_ready(s);
    ConnectionWatch::Link* q = watch.opened(queued.server());
    const auto waiting = watch.request_whole(q, [&] { ++given_back; });

    ConnectionWatch::Link* first = watch.opened(first_new.server());
    EXPECT_TRUE(queued.let_go());
    EXPECT_EQ(given_back, 1);
    EXPECT_FALSE(watch.start_work(*waiting)) << "nobody is left to answer";
    ConnectionWatch::Link* second = watch.opened(second_new.server());
    EXPECT_TRUE(sending.let_go());
    ConnectionWatch::Link* third = watch.opened(third_new.server());
    EXPECT_TRUE(idle.let_go());
    for (const Pair* kept : {&first_new, &second_new, &third_new}) EXPECT_FALSE(kept->let_go());
    EXPECT_EQ(given_back, 1) << "only a connection waiting for a worker is given back";

    for (ConnectionWatch::Link* link : {q, s, i, first, second, third}) watch.closed(link);
}

// An answer must be taken within its limit of being ready; the server's own
// work on a request has none.
TEST(ConnectionWatch, AnAnswerNotTakenInTimeIsCutOffAndWorkNever) {
    ConnectionWatch watch({.max_open = 8, .request_limit = 1h, .answer_limit = 1ms, .check_interval = 1ms});
    Pair sending, working;
    ConnectionWatch::Link* w = watch.opened(working.server());
    ASSERT_TRUE(watch.start_work(*watch.request_whole(w, [] {})));
    ConnectionWatch::Link* s = watch.opened(sending.server());
    watch.answer_ready(s);
    while (!sending.let_go()) std::this_thread::yield();
    // Both entered their stage before the check that cut the answer off.
    EXPECT_FALSE(working.let_go());
    for (ConnectionWatch::Link* link : {w, s}) watch.closed(link);
}

}  // namespace
