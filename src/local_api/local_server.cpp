#include "local_api/local_server.hpp"

#include <sys/socket.h>

#include <atomic>
#include <exception>
#include <thread>

#include <httplib.h>

#include "local_api/deadline_server.hpp"
#include "local_api/router.hpp"
#include "runtime/log.hpp"

namespace lexin::local_api {

namespace {

constexpr std::size_t body_limit = 64 * 1024;
constexpr std::uint16_t first_port = 19080;
constexpr std::uint16_t port_count = 6;
// A request must arrive whole (headers and body) within this time of its
// first byte, and each write must get going within it; an idle connection
// waits this long for its next request.
constexpr time_t request_limit_seconds = 5;
constexpr time_t keep_alive_seconds = 5;
constexpr std::size_t requests_per_connection = 20;
// A slow or idle client holds a worker for the request limit at most; this
// many workers keep the API answering while a dozen or two such clients wait.
constexpr std::size_t worker_threads = 32;
// Any path, also one whose decoded form holds a line break.
const std::string any_path = "[\\s\\S]*";

// Address reuse lets a port whose last connections are still closing count
// as free; port sharing is left off, so a port another listener holds is busy.
void reuse_address_only(socket_t socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

struct LocalServer::Serving {
    ServerState state;
    AccessPolicy policy;
    DeadlineServer server{worker_threads, max_connections};
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> returned{false};

    void answer(const httplib::Request& request, std::string_view body, BodyRead read, httplib::Response& response) {
        answer_request(state, policy, request, body, read, response);
    }

    // The body is read here, at most `body_limit` bytes of it, before any
    // check, so that nothing of it is left on a connection that stays open.
    void read_then_answer(const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader) {
        std::string body;
        bool too_large = false;
        const bool whole = reader([&](const char* data, std::size_t size) {
            too_large = body.size() + size > body_limit;
            if (!too_large) body.append(data, size);
            return !too_large;
        });
        // The library itself refuses a declared length over the limit with 413.
        const BodyRead read = whole                                      ? BodyRead::complete
                              : too_large || response.status == 413 ? BodyRead::too_large
                                                                      : BodyRead::unreadable;
        answer(request, body, read, response);
    }

    // Answers, before the library reads anything of the body, a request that
    // has no body (neither Content-Length nor Transfer-Encoding: the library
    // would wait for the client to close) and a chunked body on a method that
    // takes none (the library would read it whole, without a limit).
    bool answer_unframed(const httplib::Request& request, httplib::Response& response) {
        const bool chunked = request.has_header("Transfer-Encoding");
        if (!chunked && !request.has_header("Content-Length")) {
            answer(request, {}, BodyRead::complete, response);
            return true;
        }
        const bool takes_no_body = request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS";
        if (!chunked || !takes_no_body) return false;
        answer(request, {}, BodyRead::unreadable, response);
        return true;
    }

    void configure() {
        server.set_address_family(AF_INET);
        server.set_socket_options(reuse_address_only);
        // An answer goes out as two writes, head and body; without this the
        // body of every answer but a connection's first waits for the client's
        // delayed acknowledgement of the head, some 40 ms.
        server.set_tcp_nodelay(true);
        server.set_payload_max_length(body_limit);
        server.set_read_timeout(request_limit_seconds);  // the whole request's limit: see DeadlineServer
        server.set_write_timeout(request_limit_seconds);
        server.set_keep_alive_timeout(keep_alive_seconds);
        server.set_keep_alive_max_count(requests_per_connection);
        server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            // The client learns nothing of the failure's text; the log keeps it.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                log::line(log::Stream::error, std::string("[HTTP] Request failed: ") + e.what());
            } catch (...) {
                log::line(log::Stream::error, "[HTTP] Request failed");
            }
            response.status = 500;
            response.set_content("Internal Server Error", "text/plain; charset=utf-8");
        });
        server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            // Replies are small and made afresh: a Range header is ignored, as
            // HTTP allows, instead of the library cutting a reply while its
            // status says 200. (The request is the library's own non-const
            // object, handed on as const.)
            const_cast<httplib::Request&>(request).ranges.clear();
            return answer_unframed(request, response) ? httplib::Server::HandlerResponse::Handled
                                                      : httplib::Server::HandlerResponse::Unhandled;
        });
        const auto without_reader = [this](const httplib::Request& request, httplib::Response& response) {
            answer(request, request.body, BodyRead::complete, response);
        };
        const auto with_reader = [this](const httplib::Request& request, httplib::Response& response,
                                        const httplib::ContentReader& reader) {
            read_then_answer(request, response, reader);
        };
        server.Get(any_path, without_reader);
        server.Options(any_path, without_reader);
        server.Post(any_path, with_reader);
        server.Put(any_path, with_reader);
        server.Patch(any_path, with_reader);
        server.Delete(any_path, with_reader);
    }

    bool bind_first_free(const std::vector<std::uint16_t>& ports) {
        for (const std::uint16_t port : ports) {
            if (server.bind("127.0.0.1", port)) {
                policy.port = port;
                return true;
            }
            log::line(log::Stream::output, "[HTTP] Port " + std::to_string(port) + " is in use, trying next...");
        }
        return false;
    }

    void serve() {
        log::line(log::Stream::output, "[HTTP] Serving on http://127.0.0.1:" + std::to_string(policy.port));
        const bool ended_cleanly = server.listen_after_bind();
        if (!ended_cleanly && !stopping) log::line(log::Stream::error, "[HTTP] Server error: the listening socket failed");
        log::line(log::Stream::output, "[HTTP] Server stopped serving");
        returned = true;
    }
};

std::vector<std::uint16_t> port_group() {
    std::vector<std::uint16_t> ports;
    for (std::uint16_t i = 0; i < port_count; ++i) ports.push_back(first_port + i);
    return ports;
}

std::expected<std::unique_ptr<LocalServer>, std::string> LocalServer::start(ServerState state,
                                                                            LocalServerOptions options) {
    log::line(log::Stream::output, "[HTTP] start_server called");
    auto serving = std::make_unique<Serving>();
    serving->state = std::move(state);
    log::line(log::Stream::output, "[HTTP] State created");
    serving->policy.allowed_origins = std::move(options.allowed_origins);
    log::line(log::Stream::output, "[HTTP] CORS configured");
    serving->configure();
    log::line(log::Stream::output, "[HTTP] Router configured");
    if (!serving->bind_first_free(options.ports)) return std::unexpected(std::string("All ports in the group are occupied"));
    log::line(log::Stream::output, "[HTTP] Server starting on port " + std::to_string(serving->policy.port));
    serving->thread = std::thread([s = serving.get()] { s->serve(); });
    return std::unique_ptr<LocalServer>(new LocalServer(std::move(serving)));
}

LocalServer::LocalServer(std::unique_ptr<Serving> serving) : serving_(std::move(serving)) {}

LocalServer::~LocalServer() {
    // A stop that came before the serve thread began listening would be lost.
    serving_->stopping = true;
    while (!serving_->server.is_running() && !serving_->returned) std::this_thread::yield();
    serving_->server.stop();
    serving_->thread.join();
}

std::uint16_t LocalServer::port() const { return serving_->policy.port; }

}  // namespace lexin::local_api
