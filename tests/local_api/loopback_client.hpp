#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lexin::testing {

// One answer as it came over the socket.
struct HttpAnswer {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in arrival order
    std::string body;                                          // everything after the blank line

    // The first value of the header, or "" when it is absent.
    std::string header(const std::string& lower_name) const;
    bool has_header(const std::string& lower_name) const;
};

// Sends `request` as it is to 127.0.0.1:`port` and reads until the server
// closes the connection.
HttpAnswer round_trip(std::uint16_t port, const std::string& request);

// A request text: the given header lines (each "Name: value"), then
// Content-Length when there is a body, and Connection: close so that the
// answer ends with the connection.
std::string request_text(const std::string& method, const std::string& path, const std::vector<std::string>& headers,
                         const std::string& body = {});

// A client that trickles a request: it sends `start` at once, then one of
// `pieces` every two seconds, until it has sent them all or the server has
// closed the connection (whatever the server said before closing is read and
// dropped).
class SlowClient {
public:
    SlowClient(std::uint16_t port, std::string start, std::vector<std::string> pieces);
    SlowClient(const SlowClient&) = delete;
    SlowClient& operator=(const SlowClient&) = delete;
    ~SlowClient();

    // Whether the server closed the connection before the last piece was sent.
    bool cut_off() const { return cut_off_; }
    // Waits until the client has stopped: cut off or done.
    void wait() { thread_.join(); }

private:
    void trickle(std::vector<std::string> pieces);

    int fd_ = -1;
    std::atomic<bool> cut_off_{false};
    std::thread thread_;
};

// How a client's end is set up before it connects (0: the system's default).
// The smallest receive buffer and segment size make a client that never
// reads stall an answer of a few tens of KB, where the defaults let
// megabytes go into the system's buffers.
struct ClientEnd {
    int receive_buffer = 0;
    int segment_size = 0;
};

// Connections to 127.0.0.1:`port` that each send `start` (which may be
// nothing) and then nothing more, and never read, held open on this side
// until the object goes, whatever the server does with its end.
class StalledConnections {
public:
    StalledConnections(std::uint16_t port, std::size_t count, const std::string& start, ClientEnd end = {});
    StalledConnections(const StalledConnections&) = delete;
    StalledConnections& operator=(const StalledConnections&) = delete;
    ~StalledConnections();

    // This side's port of each connection.
    std::vector<std::uint16_t> local_ports() const;

private:
    std::vector<int> fds_;
};

// `count` clients, all driven by one thread, that each connect to
// 127.0.0.1:`port`, send `start` and then one more byte of a header value
// every `interval`, a request that never ends. A client the server cuts off
// connects again at its next turn. They stop when the object goes, or after
// `time_limit` at the latest.
class DrippingClients {
public:
    DrippingClients(std::uint16_t port, std::size_t count, std::chrono::milliseconds interval, std::string start,
                    std::chrono::seconds time_limit = std::chrono::seconds(60));
    DrippingClients(const DrippingClients&) = delete;
    DrippingClients& operator=(const DrippingClients&) = delete;
    ~DrippingClients();

    // Waits until every client has connected and sent `start` at least once;
    // false when they stopped first.
    bool wait_until_all_started();
    // The connections opened, and those the server has cut off, so far.
    std::size_t connections() const { return connections_; }
    std::size_t cut_offs() const { return cut_offs_; }

private:
    void run(std::uint16_t port, std::size_t count, std::chrono::milliseconds interval, std::string start,
             std::chrono::seconds time_limit);

    const std::size_t count_;
    std::atomic<std::size_t> connections_{0};
    std::atomic<std::size_t> cut_offs_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t started_ = 0;  // clients that have sent `start` at least once
    bool running_ = true;
    bool stop_ = false;
    std::thread thread_;
};

// A connection to 127.0.0.1:`port`, or -1.
int connect_to(std::uint16_t port);

// Listening sockets on consecutive loopback ports below the system's
// ephemeral range, chosen at random and held, so that parallel test runs
// and outgoing connections never take the same ports.
class HeldPorts {
public:
    explicit HeldPorts(std::size_t count);
    HeldPorts(const HeldPorts&) = delete;
    HeldPorts& operator=(const HeldPorts&) = delete;
    ~HeldPorts();

    const std::vector<std::uint16_t>& ports() const { return ports_; }
    // Lets the port at `index` go, for the server under test to take.
    void release(std::size_t index);

private:
    std::vector<std::uint16_t> ports_;
    std::vector<int> sockets_;
};

}  // namespace lexin::testing
