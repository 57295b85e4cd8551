#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lexin::local_api {

// Keeps the server's connections within bounds no client can stretch, for
// an event-driven server that reads every connection from one thread and
// gives a worker only to a request that has arrived whole.
//
// A request must arrive whole, from its first byte to the end of its body,
// within `request_limit`, and its answer must be taken by the client within
// `answer_limit` of being ready; a connection late in either is cut off (a
// client that sends or reads a byte now and then never reaches the server's
// idle time-out, which counts only silence). At most `max_open` connections
// are kept: a new one beyond them takes the place of one whose request waits
// for a worker, else of one whose answer is not being taken, else of one that
// waits for its request, the one that has waited longest at that stage. Only
// a connection whose request a worker is answering right now is never let go,
// and there are fewer workers than places, so a new client always finds one.
// A connection is cut off or let go by shutting its socket down; the server
// then sees it end and closes it as usual. One let go while it waits for a
// worker is handed back to the server at once, and no worker takes it up.
class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t max_open;
        Clock::duration request_limit;
        Clock::duration answer_limit;
        Clock::duration check_interval;  // how late, at most, a cut-off comes
    };

    struct Link;
    struct Handover;

    explicit ConnectionWatch(Limits limits);
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;
    ~ConnectionWatch();

    // The server accepted a connection on `socket`; the link stands for it
    // until closed() is called, which must come before the socket is closed.
    Link* opened(int socket);
    // The connection's request has arrived whole and waits for a worker. Let
    // go meanwhile, `let_go` runs (on the thread of the connection that takes
    // its place, with the watch locked): it gives the connection back to the
    // server, which then closes it.
    std::shared_ptr<Handover> request_whole(Link* link, std::function<void()> let_go);
    // A worker takes the request up: false when the connection was let go
    // while it waited; the link may then be gone, and nothing is left to do.
    bool start_work(Handover& handover);
    // The answer is ready and goes out.
    void answer_ready(Link* link);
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
    enum class Stage { awaiting_request, awaiting_worker, in_work, sending_answer };

    int socket = -1;
    Stage stage = Stage::awaiting_request;
    Clock::time_point stage_since;                // since when it is at its stage
    std::uint64_t received_before = 0;            // bytes of the earlier requests
    std::optional<Clock::time_point> first_byte;  // of the request it waits for
    bool cut = false;
    std::shared_ptr<Handover> handover;  // while it waits for a worker
};

// A request waiting for a worker. The worker's job keeps it, so it outlives a
// connection let go and closed meanwhile.
struct ConnectionWatch::Handover {
    Link* link;
    std::function<void()> let_go;
    bool dropped = false;
};

}  // namespace lexin::local_api
