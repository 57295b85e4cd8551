#include "local_api/connection_watch.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>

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

TEST(ConnectionWatch, BeyondTheCapTheLongestWaitingGoesButNeverOneBeingAnswered) {
    // Deadlines far off: only the cap acts here.
    ConnectionWatch watch({.max_open = 2, .request_limit = 1h, .check_interval = 1h});
    Pair answering, idle, newer, newest, refused;
    ConnectionWatch::Link* a = watch.opened(answering.server());
    watch.request_whole(a);
    ConnectionWatch::Link* b = watch.opened(idle.server());
    ConnectionWatch::Link* c = watch.opened(newer.server());
    EXPECT_FALSE(answering.let_go());
    EXPECT_TRUE(idle.let_go()) << "it waited longest for its request";
    EXPECT_FALSE(newer.let_go());

    // Answered, the first waits anew, so the one that has waited since before goes.
    watch.answered(a);
    ConnectionWatch::Link* d = watch.opened(newest.server());
    EXPECT_TRUE(newer.let_go());
    EXPECT_FALSE(answering.let_go());
    EXPECT_FALSE(newest.let_go());

    // With every kept connection being answered, the new one itself goes.
    watch.request_whole(a);
    watch.request_whole(d);
    ConnectionWatch::Link* e = watch.opened(refused.server());
    EXPECT_TRUE(refused.let_go());
    EXPECT_FALSE(answering.let_go());
    EXPECT_FALSE(newest.let_go());

    for (ConnectionWatch::Link* link : {a, b, c, d, e}) watch.closed(link);
}

}  // namespace
