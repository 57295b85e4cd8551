/*
 * Test clients that talk raw TCP to an HTTP server on the loopback interface, from one complete
 * exchange to peers that stall, trickle or keep reconnecting, plus a holder of listening ports.
 * The plain path is request_text, round_trip and parse_answer: build the text, send it, read until
 * the connection ends, split the result. The client classes own their descriptors and close them
 * on destruction. SlowClient and DrippingClients each work on a thread of their own, which the
 * destructor joins. The dripping thread shares its start count and its stop and running flags with
 * callers under one mutex.
 */
#include "loopback_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <stdexcept>
#include <string_view>

namespace lexin::testing {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listening socket on the port, or -1 when the port is taken.
int listen_on(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// A send may take only part of the bytes, so the part taken is cut off the view and the rest goes
// round again: 10 bytes with 4 accepted leaves 6. MSG_NOSIGNAL turns a write to a closed peer into
// an error return; without it SIGPIPE could end the whole test process.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string lower(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char above 127 can be.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Expects everything the server sent up to the end of the connection. The body is whatever follows
// the blank line, without checking Content-Length or undoing any transfer coding.
HttpAnswer parse_answer(const std::string& raw) {
    HttpAnswer answer;
    const auto head_end = raw.find("\r\n\r\n");
    if (head_end == raw.npos) throw std::runtime_error("no complete answer: " + raw);
    answer.body = raw.substr(head_end + 4);
    std::size_t line_start = raw.find("\r\n");
    // In "HTTP/1.1 404 Not Found" the first space is at 8, so the three characters from 9 give
    // 404.
    answer.status = std::stoi(raw.substr(raw.find(' ') + 1, 3));
    // At the top of each pass line_start is at the line break ending the previous line, hence the
    // step of 2. The last header's line break is at head_end, which ends the loop; an answer with
    // no headers starts there and never enters it.
    while (line_start < head_end) {
        line_start += 2;
        const std::size_t line_end = raw.find("\r\n", line_start);
        const std::string line = raw.substr(line_start, line_end - line_start);
        const auto colon = line.find(':');
        answer.headers.emplace_back(lower(line.substr(0, colon)), line.substr(line.find_first_not_of(' ', colon + 1)));
        line_start = line_end;
    }
    return answer;
}

}  // namespace

// Names are stored in lower case by parse_answer, so the argument must be lower case too. The
// first of several equal names wins. An absent header gives an empty string; has_header tells
// whether it is there.
std::string HttpAnswer::header(const std::string& lower_name) const {
    for (const auto& [name, value] : headers)
        if (name == lower_name) return value;
    return "";
}

bool HttpAnswer::has_header(const std::string& lower_name) const {
    return std::ranges::any_of(headers, [&](const auto& header) { return header.first == lower_name; });
}

HttpAnswer round_trip(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Only a guard against a server that never answers; the test waits for the close.
    const timeval guard{.tv_sec = 20, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    const sockaddr_in address = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may answer and close before it has taken everything
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    char buffer[4096];
    // Zero means the server closed; a negative result, including the guard running out, ends the
    // loop as well. What has arrived by then is still parsed, and parse_answer throws if the head
    // is incomplete. The guard limits each wait, not the whole exchange.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return parse_answer(raw);
}

// Headers are passed without line breaks. A body of "abc" adds "Content-Length: 3"; an empty one
// adds no length line. "Connection: close" matters to round_trip, which reads until the server
// closes.
std::string request_text(const std::string& method, const std::string& path, const std::vector<std::string>& headers,
                         const std::string& body) {
    std::string text = method + " " + path + " HTTP/1.1\r\n";
    for (const std::string& header : headers) text += header + "\r\n";
    if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "Connection: close\r\n\r\n" + body;
}

StalledConnections::StalledConnections(std::uint16_t port, std::size_t count, const std::string& start, ClientEnd end) {
    const sockaddr_in address = loopback(port);
    // A value of 0 leaves the system default in place and counts as success.
    const auto set = [](int fd, int level, int option, int value) {
        return value == 0 || ::setsockopt(fd, level, option, &value, sizeof value) == 0;
    };
    while (fds_.size() < count) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Both options are set before connect because the segment size and the window scaling are
        // announced in the handshake.
        if (fd < 0 || !set(fd, SOL_SOCKET, SO_RCVBUF, end.receive_buffer) ||
            !set(fd, IPPROTO_TCP, TCP_MAXSEG, end.segment_size) ||
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !send_all(fd, start)) {
            if (fd >= 0) ::close(fd);
            // The destructor does not run when a constructor throws, so the connections already
            // opened are closed here.
            for (const int open : fds_) ::close(open);
            throw std::runtime_error("cannot open a stalled connection to port " + std::to_string(port));
        }
        fds_.push_back(fd);
    }
}

StalledConnections::~StalledConnections() {
    for (const int fd : fds_) ::close(fd);
}

// The system picks the local port during connect, so it is asked for here. The order matches the
// order of opening.
std::vector<std::uint16_t> StalledConnections::local_ports() const {
    std::vector<std::uint16_t> ports;
    for (const int fd : fds_) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ports.push_back(ntohs(address.sin_port));
    }
    return ports;
}

SlowClient::SlowClient(std::uint16_t port, std::string start, std::vector<std::string> pieces)
    : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    const sockaddr_in address = loopback(port);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd_, start.data(), start.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(start.size())) {
        ::close(fd_);
        throw std::runtime_error("cannot start a slow request on port " + std::to_string(port));
    }
    // The thread starts last, once the connection stands and the start is sent, so a throw above
    // leaves no thread to join. The lambda is mutable so that the pieces can be moved out of it.
    thread_ = std::thread([this, pieces = std::move(pieces)]() mutable { trickle(std::move(pieces)); });
}

SlowClient::~SlowClient() {
    // The join comes before the close because trickle uses the descriptor until it returns; closed
    // early, its number could pass to another socket. With a silent server this can wait about 2
    // seconds for each remaining piece.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
}

void SlowClient::trickle(std::vector<std::string> pieces) {
    for (const std::string& piece : pieces) {
        // The pause between pieces is also the watch for the server's close.
        pollfd entry{fd_, POLLIN, 0};
        // A timeout gives 0 and lets the next piece go out, so three pieces take about 6 seconds.
        // Any event means the server has spoken or closed.
        if (::poll(&entry, 1, 2000) > 0) {
            char buffer[4096];
            ssize_t n;
            // An answer may come before the close, so it is read and dropped until the connection
            // ends; only then is the cut-off recorded.
            while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) {
            }
            cut_off_ = true;
            return;
        }
        if (::send(fd_, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size())) {
            cut_off_ = true;
            return;
        }
    }
}

// The caller owns the returned descriptor and must close it; -1 means no connection.
int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// The lambda holds copies of the arguments because the constructor returns while run is still
// working. Members are initialised in declaration order, so thread_ has to come after those that
// run uses.
DrippingClients::DrippingClients(std::uint16_t port, std::size_t count, std::chrono::milliseconds interval,
                                 std::string start, std::chrono::seconds time_limit)
    : count_(count), thread_([=, this, start = std::move(start)] { run(port, count, interval, start, time_limit); }) {}

DrippingClients::~DrippingClients() {
    {
        std::lock_guard hold(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // The thread looks at stop_ once per pass, so the join may last until its current poll ends,
    // about one interval.
    thread_.join();
}

// True means every client has sent its start and the thread is still running; false means run has
// ended, for instance at its time limit.
bool DrippingClients::wait_until_all_started() {
    std::unique_lock hold(mutex_);
    changed_.wait(hold, [this] { return !running_ || started_ == count_; });
    return running_;
}

void DrippingClients::run(std::uint16_t port, std::size_t count, std::chrono::milliseconds interval, std::string start,
                          std::chrono::seconds time_limit) {
    using Clock = std::chrono::steady_clock;
    struct Client {
        int fd = -1;
        bool sent_start = false;    // on this connection
        bool ever_started = false;  // on any
    };
    std::vector<Client> clients(count);
    std::vector<pollfd> watched;
    // Runs parallel to watched: entry i of both is the same connection. The pointers stay valid
    // because clients is never resized.
    std::vector<Client*> watched_clients;
    const auto end = Clock::now() + time_limit;
    const sockaddr_in address = loopback(port);
    auto next_turn = Clock::now();
    while (Clock::now() < end) {
        {
            std::lock_guard hold(mutex_);
            if (stop_) break;
        }
        if (Clock::now() >= next_turn) {
            // Counting from the planned time, not from now, keeps delays from adding up: with a
            // 100 ms interval, a turn due at 200 but run at 230 is still followed by one at 300.
            next_turn += interval;
            for (Client& client : clients) {
                if (client.fd < 0) {
                    // Connecting without waiting: a connection still being set up takes its first bytes at a later turn.
                    client.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                    if (::connect(client.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                        errno != EINPROGRESS) {
                        ::close(client.fd);
                        // The client stays without a connection and tries again at the next turn.
                        client.fd = -1;
                        continue;
                    }
                    // Counts reconnections too, and attempts still in progress.
                    ++connections_;
                    client.sent_start = false;
                }
                const std::string_view piece = client.sent_start ? std::string_view("x") : std::string_view(start);
                if (::send(client.fd, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size()))
                    continue;
                client.sent_start = true;
                // A client that was cut off and reconnects sends its start again but is counted
                // once, so started_ can reach count_ but not pass it.
                if (!client.ever_started) {
                    client.ever_started = true;
                    std::lock_guard hold(mutex_);
                    ++started_;
                    changed_.notify_all();
                }
            }
        }
        // Until the next turn, watch for the server's end of a connection.
        watched.clear();
        watched_clients.clear();
        for (Client& client : clients) {
            if (client.fd < 0) continue;
            watched.push_back({client.fd, POLLIN, 0});
            watched_clients.push_back(&client);
        }
        // Rounding up keeps a remainder such as 0.4 ms from becoming 0 and spinning the loop. An
        // overdue turn is raised to 0, since poll takes a negative timeout as waiting forever.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_turn - Clock::now()).count();
        if (::poll(watched.data(), watched.size(), static_cast<int>(std::max<long long>(left, 0))) <= 0) continue;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::recv(watched[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0 || (got < 0 && errno == EAGAIN)) continue;  // whatever the server says, the client goes on
            ::close(watched[i].fd);
            // Marks the client for a new connection at the next turn.
            watched_clients[i]->fd = -1;
            ++cut_offs_;
        }
    }
    for (const Client& client : clients)
        if (client.fd >= 0) ::close(client.fd);
    std::lock_guard hold(mutex_);
    // Releases a waiter whose clients never all started.
    running_ = false;
    changed_.notify_all();
}

HeldPorts::HeldPorts(std::size_t count) {
    std::mt19937 random{std::random_device{}()};
    // The ports are consecutive, so the base leaves room for them: a count of 3 gives bases up to
    // 31997 and ports up to 31999. That is below 32768, where Linux by default begins choosing
    // local ports for outgoing connections.
    std::uniform_int_distribution<int> base_port(20000, 32000 - static_cast<int>(count));
    while (sockets_.size() < count) {
        // One taken port spoils the whole run, so what the last try held is let go before a new
        // base is drawn.
        for (int fd : sockets_) ::close(fd);
        sockets_.clear();
        ports_.clear();
        const int base = base_port(random);
        for (std::size_t i = 0; i < count; ++i) {
            const auto port = static_cast<std::uint16_t>(base + static_cast<int>(i));
            const int fd = listen_on(port);
            if (fd < 0) break;
            sockets_.push_back(fd);
            ports_.push_back(port);
        }
    }
}

HeldPorts::~HeldPorts() {
    for (int fd : sockets_)
        if (fd >= 0) ::close(fd);
}

void HeldPorts::release(std::size_t index) {
    ::close(sockets_.at(index));
    // Keeps the destructor from closing the number again after it may have been reused. An index
    // out of range throws.
    sockets_.at(index) = -1;
}

}  // namespace lexin::testing
