/*
 * Runs a real local server for a test and talks to it over a loopback socket. The constructor
 * opens the database, frees the held port and starts the server, and throws when a step fails.
 * Events sent to the application are recorded or refused under mutex_, which the accessors take
 * too. The request helpers all end in send, which opens a new connection for each request.
 */
#include "test_server.hpp"

#include <stdexcept>

namespace lexin::testing {

TestServer::TestServer(std::vector<std::string> allowed_origins) {
    auto db = init_database();
    if (!db) throw std::runtime_error(db.error());
    database_ = std::make_shared<Database>(std::move(*db));
    auto app = std::make_shared<ScriptedAppHandle>([this](std::string_view event, const json::Json& payload) {
        std::lock_guard hold(mutex_);
        if (!failure_.empty()) throw std::runtime_error(failure_);
        events_.emplace_back(std::string(event), payload);
    });
    // The held socket occupies the port, so it must go before the server can bind there.
    held_.release(0);
    auto started = local_api::LocalServer::start(
        local_api::ServerState{std::move(app), database_},
        local_api::LocalServerOptions{.ports = held_.ports(), .allowed_origins = std::move(allowed_origins)});
    if (!started) throw std::runtime_error(started.error());
    server_ = std::move(*started);
}

std::vector<TestServer::Event> TestServer::events() const {
    std::lock_guard hold(mutex_);
    return events_;
}

// The message stays set: every later event throws it and goes unrecorded, until an empty message
// is given.
void TestServer::fail_events_with(std::string message) {
    std::lock_guard hold(mutex_);
    failure_ = std::move(message);
}

HttpAnswer TestServer::get(const std::string& path, std::vector<std::string> headers) const {
    return send("GET", path, std::move(headers));
}

HttpAnswer TestServer::post_json(const std::string& path, const std::string& body,
                                 std::vector<std::string> headers) const {
    headers.push_back("Content-Type: application/json");
    return send("POST", path, std::move(headers), body);
}

HttpAnswer TestServer::send(const std::string& method, const std::string& path, std::vector<std::string> headers,
                            const std::string& body) const {
    headers.insert(headers.begin(), host_header());
    return round_trip(port(), request_text(method, path, headers, body));
}

}  // namespace lexin::testing
