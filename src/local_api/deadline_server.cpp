#include "local_api/deadline_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace lexin::local_api {

namespace {

using Clock = std::chrono::steady_clock;

// How often a connection waiting for its next request, or for more of the
// one it is reading, looks whether the server is stopping or other
// connections are waiting for a worker.
constexpr auto stop_check_interval = std::chrono::milliseconds(100);

// Waits until the socket is ready for `events` or `until` passes; true when ready.
bool wait_for(int socket, short events, Clock::time_point until) {
    while (true) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{socket, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

// Waits until the socket has bytes to read or `until` passes, a slice at a
// time; after a slice without bytes, stops early when `give_up` says so. So a
// client is always given a moment, however busy the server is.
template <class GiveUp>
bool bytes_arrived(int socket, Clock::time_point until, GiveUp give_up) {
    while (Clock::now() < until) {
        if (wait_for(socket, POLLIN, std::min(until, Clock::now() + stop_check_interval))) return true;
        if (give_up()) return false;
    }
    return false;
}

// Hands each accepted connection to the workers. At the limit, the accepting
// thread waits for room, and later connections wait in the system's queue,
// where they take none of the process's file descriptors.
class ConnectionQueue final : public httplib::TaskQueue {
public:
    ConnectionQueue(std::size_t workers, std::size_t limit, std::shared_ptr<DeadlineServer::Held> held)
        : limit_(limit), held_(std::move(held)), pool_(workers) {}

    void enqueue(std::function<void()> serve) override {
        {
            std::unique_lock hold(mutex_);
            room_.wait(hold, [this] { return held_->all < limit_; });
            ++held_->all;
            ++held_->waiting;
        }
        pool_.enqueue([this, serve = std::move(serve)] {
            --held_->waiting;
            serve();
            {
                std::lock_guard hold(mutex_);
                --held_->all;
            }
            room_.notify_one();
        });
    }

    // The pool runs every connection handed to it before its threads end.
    void shutdown() override { pool_.shutdown(); }

private:
    const std::size_t limit_;
    const std::shared_ptr<DeadlineServer::Held> held_;
    std::mutex mutex_;
    std::condition_variable room_;
    httplib::ThreadPool pool_;  // last: its threads start once everything above exists
};

void describe_address(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// A connection's stream whose reads all end at one deadline, set anew for
// each request. Reads are buffered, as the library reads headers a byte at
// a time.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(int socket, std::chrono::seconds write_limit, const DeadlineServer::Held& held)
        : socket_(socket), write_limit_(write_limit), held_(held) {}

    void set_deadline(Clock::time_point deadline) { deadline_ = deadline; }
    bool has_buffered() const { return begin_ < end_; }
    // Whether a read ran into the deadline or was given up: the request is
    // cut off, and so is the connection, whatever answer the library still wrote.
    bool ran_out() const { return ran_out_; }

    bool is_readable() const override { return has_buffered() || more_arrived(); }
    bool is_writable() const override { return wait_for(socket_, POLLOUT, Clock::now() + write_limit_); }

    ssize_t read(char* out, size_t size) override {
        if (!has_buffered()) {
            if (!more_arrived()) {
                ran_out_ = true;
                return -1;
            }
            ssize_t got = 0;
            do got = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
            while (got < 0 && errno == EINTR);
            if (got <= 0) return got;
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        const std::size_t taken = std::min(size, end_ - begin_);
        std::memcpy(out, buffer_.data() + begin_, taken);
        begin_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* data, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t sent = 0;
        do sent = ::send(socket_, data, size, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) describe_address(address, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) describe_address(address, ip, port);
    }

    socket_t socket() const override { return socket_; }

private:
    // More of the request, before its deadline; while other connections wait
    // for a worker, a request that stalls for a moment is given up, so that a
    // crowd of stalled clients cannot keep the workers from them.
    bool more_arrived() const {
        return bytes_arrived(socket_, deadline_, [this] { return held_.waiting > 0; });
    }

    int socket_;
    std::chrono::seconds write_limit_;
    const DeadlineServer::Held& held_;
    Clock::time_point deadline_ = Clock::now();
    std::array<char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ran_out_ = false;
};

}  // namespace

DeadlineServer::DeadlineServer(std::size_t workers, std::size_t max_connections) {
    new_task_queue = [workers, max_connections, held = held_] {
        return new ConnectionQueue(workers, max_connections, held);
    };
}

bool DeadlineServer::bind(const std::string& host, int port) {
    if (!bind_to_port(host, port)) return false;
    ::listen(svr_sock_, SOMAXCONN);  // where this fails, the library's queue stays
    return true;
}

// The next request's first byte, within the keep-alive time; the server's
// stop, or other connections waiting for a worker, end the wait after a moment.
bool DeadlineServer::next_request_arrived(socket_t socket) const {
    const auto idle_until = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    const auto giving_up = [this] { return svr_sock_ == INVALID_SOCKET || held_->waiting > 0; };
    return bytes_arrived(socket, idle_until, giving_up) && svr_sock_ != INVALID_SOCKET;
}

bool DeadlineServer::process_and_close_socket(socket_t socket) {
    DeadlineStream stream(socket, std::chrono::seconds(write_timeout_sec_), *held_);
    bool served = false;
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
        if (!stream.has_buffered() && !next_request_arrived(socket)) break;
        stream.set_deadline(Clock::now() + std::chrono::seconds(read_timeout_sec_));
        bool closed = false;
        served = process_request(stream, left == 1, closed, nullptr);
        if (!served || closed || stream.ran_out()) break;
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return served;
}

}  // namespace lexin::local_api
