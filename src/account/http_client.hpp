#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "account/http_request.hpp"

namespace lexin::account {

struct HttpClientSettings {
    std::chrono::milliseconds time_limit{30'000};  // the whole request: connect, send, receive
    std::chrono::seconds keep_alive{60};           // TCP keep-alive on every connection
    long idle_connections = 100;                   // kept for reuse
    std::string user_agent;                        // sent when a request has none of its own
    std::optional<std::string> extra_ca_file;      // trusted besides the system's CAs
};

struct HttpReply {
    long status = 0;
    std::string body;
    long new_connections = 0;  // 0 when the request went out on a reused connection
};

// The libcurl handles a client keeps between requests, with their connections.
class ConnectionPool;

// One HTTP client whose connections, TLS sessions, name look-ups and trusted
// certificates are kept and shared by every request sent through it, from any
// thread. Certificates and host names are always verified; only http and
// https are spoken, and a redirect is an error, never followed.
class HttpClient {
public:
    static std::expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientSettings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request and reads the whole reply. The error text names the
    // URL and the transport's reason (a builder's error, no connection, the
    // time limit, an untrusted certificate, a redirect, the program ending).
    std::expected<HttpReply, std::string> send(const HttpRequest& request) const;

    const HttpClientSettings& settings() const { return settings_; }

private:
    HttpClient(HttpClientSettings settings, std::unique_ptr<ConnectionPool> pool);

    HttpClientSettings settings_;
    std::unique_ptr<ConnectionPool> pool_;
};

// Ends HTTP for the whole process, at an orderly end of the program once the
// work worth finishing is done: transfers still running are stopped (their
// sends fail), later sends fail at once, every kept connection is closed and
// libcurl and TLS are torn down, so that no thread is inside either when the
// process ends. A transfer that does not stop within a few seconds leaves
// the teardown undone, with a log line.
void end_http_transfers();

}  // namespace lexin::account
