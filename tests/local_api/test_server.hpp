#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "local_api/local_server.hpp"
#include "loopback_client.hpp"
#include "scripted_app_handle.hpp"

namespace lexin::testing {

// A local server on a port of its own, with a database of its own and an
// application that records the events it is sent.
class TestServer {
public:
    using Event = std::pair<std::string, json::Json>;

    explicit TestServer(std::vector<std::string> allowed_origins = {});

    std::uint16_t port() const { return server_->port(); }
    std::string host_header() const { return "Host: 127.0.0.1:" + std::to_string(port()); }
    const std::shared_ptr<Database>& database() const { return database_; }
    std::vector<Event> events() const;
    // What the next event sent makes the application do instead of recording it.
    void fail_events_with(std::string message);

    HttpAnswer get(const std::string& path, std::vector<std::string> headers = {}) const;
    HttpAnswer post_json(const std::string& path, const std::string& body, std::vector<std::string> headers = {}) const;
    HttpAnswer send(const std::string& method, const std::string& path, std::vector<std::string> headers,
                    const std::string& body = {}) const;

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::string failure_;
    std::shared_ptr<Database> database_;
    HeldPorts held_{1};
    std::unique_ptr<local_api::LocalServer> server_;
};

}  // namespace lexin::testing
