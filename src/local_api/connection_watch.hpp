#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace lexin::local_api {

// Keeps the server's connections within bounds no client can stretch, for
// an event-driven server that reads every connection from one thread and
// gives a worker only to a request that has arrived whole.
//
// A request must arrive whole, from its first byte to the end of its body,
// within `request_limit`; a connection whose request is late is cut off (a
// client that sends a byte now and then never reaches the server's idle
// time-out, which counts only silence). At most `max_open` connections are
// kept: a new one beyond them takes the place of the one that has waited
// longest for its request, or is itself let go when every other is being
// answered. A connection is cut off or let go by shutting its socket down;
// the server then sees it end and closes it as usual.
class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t max_open;
        Clock::duration request_limit;
        Clock::duration check_interval;  // how late, at most, a cut-off comes
    };

    struct Link;

    explicit ConnectionWatch(Limits limits);
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;
    ~ConnectionWatch();

    // The server accepted a connection on `socket`; the link stands for it
    // until closed() is called, which must come before the socket is closed.
    Link* opened(int socket);
    // The connection's request has arrived whole (or was refused unread) and
    // is being answered: neither limit applies until answered().
    void request_whole(Link* link);
    // The answer is written; the connection waits for its next request.
    void answered(Link* link);
    void closed(Link* link);

private:
    void check_loop();
    void check_deadlines(Clock::time_point now);
    void cut_off(Link& link);

    const Limits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::list<Link> links_;
    std::size_t kept_ = 0;  // links not cut off
    bool stopping_ = false;
    std::thread checker_;  // last: it starts once everything above exists
};

struct ConnectionWatch::Link {
    int socket = -1;
    Clock::time_point waiting_since;              // since when it waits for a request
    std::uint64_t received_before = 0;            // bytes of the earlier requests
    std::optional<Clock::time_point> first_byte;  // of the request it waits for
    bool answering = false;
    bool cut = false;
};

}  // namespace lexin::local_api
