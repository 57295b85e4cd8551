#include "local_api/connection_watch.hpp"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace lexin::local_api {

namespace {

// All the bytes the connection has received so far, as the system counts
// them; the server's own reads do not change it.
std::uint64_t bytes_received(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
    return info.tcpi_bytes_received;
}

}  // namespace

ConnectionWatch::ConnectionWatch(Limits limits) : limits_(limits), checker_([this] { check_loop(); }) {}

ConnectionWatch::~ConnectionWatch() {
    {
        std::lock_guard hold(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    checker_.join();
}

ConnectionWatch::Link* ConnectionWatch::opened(int socket) {
    std::lock_guard hold(mutex_);
    Link& link = links_.emplace_back();
    link.socket = socket;
    link.waiting_since = Clock::now();
    ++kept_;
    if (kept_ > limits_.max_open) {
        Link* oldest = nullptr;
        for (Link& other : links_)
            if (!other.cut && !other.answering && (!oldest || other.waiting_since < oldest->waiting_since))
                oldest = &other;
        cut_off(*oldest);  // at worst the new link itself, which waits for its request
    }
    if (links_.size() == 1) wake_.notify_all();
    return &link;
}

void ConnectionWatch::request_whole(Link* link) {
    std::lock_guard hold(mutex_);
    link->answering = true;
}

void ConnectionWatch::answered(Link* link) {
    const std::uint64_t received = bytes_received(link->socket);
    std::lock_guard hold(mutex_);
    link->answering = false;
    link->waiting_since = Clock::now();
    link->received_before = received;
    link->first_byte.reset();
}

void ConnectionWatch::closed(Link* link) {
    std::lock_guard hold(mutex_);
    if (!link->cut) --kept_;
    links_.remove_if([link](const Link& other) { return &other == link; });
}

void ConnectionWatch::cut_off(Link& link) {
    link.cut = true;
    --kept_;
    ::shutdown(link.socket, SHUT_RDWR);
}

void ConnectionWatch::check_loop() {
    std::unique_lock hold(mutex_);
    while (!stopping_) {
        // Without connections there is nothing to look at until one comes.
        if (links_.empty()) {
            wake_.wait(hold, [this] { return stopping_ || !links_.empty(); });
            continue;
        }
        wake_.wait_for(hold, limits_.check_interval, [this] { return stopping_; });
        check_deadlines(Clock::now());
    }
}

// A request's first byte is seen when the connection has received more than
// its earlier requests took, so its time counts from then, not from the end
// of the last answer: the idle time before it is the server's idle time-out's.
void ConnectionWatch::check_deadlines(Clock::time_point now) {
    for (Link& link : links_) {
        if (link.cut || link.answering) continue;
        if (!link.first_byte && bytes_received(link.socket) > link.received_before) link.first_byte = now;
        if (link.first_byte && now - *link.first_byte >= limits_.request_limit) cut_off(link);
    }
}

}  // namespace lexin::local_api
