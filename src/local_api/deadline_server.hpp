#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include <httplib.h>

namespace lexin::local_api {

// An httplib server on which a request must arrive whole (request line,
// headers and body) within the read time-out of its first byte. The library
// alone applies the time-out to each wait for bytes, so a client that sends
// a byte just before each wait runs out holds a worker for as long as it
// likes. Keep-alive, the write time-out and the request count per connection
// are the library's settings, as before.
//
// Connections are served by `workers` threads, and at most `max_connections`
// are held at once, waiting or served; the server accepts no more until one of
// them has ended. While connections wait for a worker, one that sends nothing
// for a moment (a tenth of a second), between requests or within one, is
// closed instead of being waited on.
class DeadlineServer final : public httplib::Server {
public:
    DeadlineServer(std::size_t workers, std::size_t max_connections);

    // Binds as bind_to_port does, with a longer queue of connections not yet
    // accepted than the library's five, so that a burst of connections is not
    // held up by handshakes dropped for want of room.
    bool bind(const std::string& host, int port);

    // The connections held: those waiting for a worker, and all of them.
    struct Held {
        std::atomic<std::size_t> waiting{0};
        std::atomic<std::size_t> all{0};
    };

private:
    bool process_and_close_socket(socket_t socket) override;
    bool next_request_arrived(socket_t socket) const;

    std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

}  // namespace lexin::local_api
