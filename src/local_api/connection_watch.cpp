#include "local_api/connection_watch.hpp"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <utility>

namespace lexin::local_api {

namespace {

using Stage = ConnectionWatch::Link::Stage;

// All the bytes the connection has received so far, as the system counts
// them; the server's own reads do not change it.
std::uint64_t bytes_received(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
    return info.tcpi_bytes_received;
}

// Which connection makes way first for a new one: one whose request has been
// heard and waits for a worker, then one whose answer the client does not
// take, then one still waiting for its request, which may be the new client's
// own (a flood that connects again as fast as it is let go would otherwise let
// go a new client before the server had read its first request). A
// connection in work never makes way.
int make_way_rank(Stage stage) {
    switch (stage) {
        case Stage::awaiting_worker:
            return 0;
        case Stage::sending_answer:
            return 1;
        case Stage::awaiting_request:
            return 2;
        case Stage::in_work:
            break;
    }
    return 3;
}

// Whether `link` makes way before `other`: its stage first, then the longest at it.
bool makes_way_before(const ConnectionWatch::Link& link, const ConnectionWatch::Link& other) {
    const int rank = make_way_rank(link.stage);
    const int other_rank = make_way_rank(other.stage);
    return rank != other_rank ? rank < other_rank : link.stage_since < other.stage_since;
}

void enter(ConnectionWatch::Link& link, Stage stage) {
    link.stage = stage;
    link.stage_since = ConnectionWatch::Clock::now();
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
    enter(link, Stage::awaiting_request);
    ++kept_;
    if (kept_ > limits_.max_open) {
        Link* first = nullptr;
        for (Link& other : links_)
            if (!other.cut && other.stage != Stage::in_work && (!first || makes_way_before(other, *first)))
                first = &other;
        cut_off(*first);  // at worst the new link itself, which waits for its request
    }
    if (links_.size() == 1) wake_.notify_all();
    return &link;
}

std::shared_ptr<ConnectionWatch::Handover> ConnectionWatch::request_whole(Link* link, std::function<void()> let_go) {
    std::lock_guard hold(mutex_);
    enter(*link, Stage::awaiting_worker);
    link->handover = std::make_shared<Handover>(Handover{.link = link, .let_go = std::move(let_go)});
    return link->handover;
}

bool ConnectionWatch::start_work(Handover& handover) {
    std::lock_guard hold(mutex_);
    if (handover.dropped) return false;
    enter(*handover.link, Stage::in_work);
    handover.link->handover.reset();
    return true;
}

void ConnectionWatch::answer_ready(Link* link) {
    std::lock_guard hold(mutex_);
    enter(*link, Stage::sending_answer);
}

void ConnectionWatch::answered(Link* link) {
    const std::uint64_t received = bytes_received(link->socket);
    std::lock_guard hold(mutex_);
    enter(*link, Stage::awaiting_request);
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
    if (auto handover = std::exchange(link.handover, nullptr)) {
        handover->dropped = true;
        handover->let_go();
    }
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
        if (link.cut) continue;
        if (link.stage == Stage::sending_answer && now - link.stage_since >= limits_.answer_limit) cut_off(link);
        if (link.stage != Stage::awaiting_request) continue;
        if (!link.first_byte && bytes_received(link.socket) > link.received_before) link.first_byte = now;
        if (link.first_byte && now - *link.first_byte >= limits_.request_limit) cut_off(link);
    }
}

}  // namespace lexin::local_api
