#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "local_api/api_handlers.hpp"

namespace lexin::local_api {

// The ports the program tries, in this order: 19080 to 19085.
std::vector<std::uint16_t> port_group();

// The most connections the server holds at once. Beyond them a new
// connection takes the place of one that waits for a worker, for its answer
// to be taken or for its request (see ConnectionWatch; a few places are kept
// for connections let go but not yet closed), so that clients opening
// connections by the hundred never take the file descriptors the rest of the
// program needs, nor the API from other clients.
inline constexpr std::size_t max_connections = 128;

struct LocalServerOptions {
    std::vector<std::uint16_t> ports = port_group();
    std::vector<std::string> allowed_origins;  // see AccessPolicy
};

// The local JSON API, serving on 127.0.0.1 until it is destroyed. One thread
// watches every connection (libmicrohttpd with epoll) and answers at once
// what needs neither the library nor a folder (see Lane); any other request
// takes a worker of its lane only once it has arrived whole. A request must
// arrive within 5 s of its first byte, its answer must be taken within 5 s,
// and a connection silent for 5 s is closed.
class LocalServer {
public:
    // Binds the first port of `options.ports` that is free (address reuse
    // only, so a port held by another listener, such as a second copy of the
    // program, is skipped) and starts serving there. Logs each step and each
    // port it skips; gives "All ports in the group are occupied" when none
    // binds, and "The server could not start serving" when serving fails to start.
    static std::expected<std::unique_ptr<LocalServer>, std::string> start(ServerState state,
                                                                          LocalServerOptions options);

    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    // Stops accepting, ends the open connections and waits for the threads.
    ~LocalServer();

    std::uint16_t port() const;

    struct Serving;

private:
    explicit LocalServer(std::unique_ptr<Serving> serving);
    std::unique_ptr<Serving> serving_;
};

}  // namespace lexin::local_api
