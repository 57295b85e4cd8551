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

// One HTTP client whose connections, TLS sessions and name look-ups are
// shared by every request sent through it, from any thread. Certificates
// and host names are always verified; only http and https are spoken, and
// redirects are not followed.
class HttpClient {
public:
    static std::expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientSettings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request and reads the whole reply. The error text names the
    // URL and the transport's reason (a builder's error, no connection, the
    // time limit, an untrusted certificate).
    std::expected<HttpReply, std::string> send(const HttpRequest& request) const;

    const HttpClientSettings& settings() const { return settings_; }

private:
    struct Shared;
    HttpClient(HttpClientSettings settings, std::unique_ptr<Shared> shared);

    HttpClientSettings settings_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace lexin::account
