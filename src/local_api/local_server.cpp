#include "local_api/local_server.hpp"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <mutex>

#include "local_api/connection_watch.hpp"
#include "local_api/router.hpp"
#include "runtime/log.hpp"
#include "runtime/thread_pool.hpp"

namespace lexin::local_api {

namespace {

constexpr std::size_t body_limit = 64 * 1024;
constexpr std::uint16_t first_port = 19080;
constexpr std::uint16_t port_count = 6;
// A request must arrive whole (headers and body) within this time of its
// first byte, and its answer must be taken within it of being ready. A
// connection that says nothing (idle between requests, or stalled within
// one), or whose answer is not taken, for this long is closed.
constexpr auto request_limit = std::chrono::seconds(5);
constexpr auto answer_limit = std::chrono::seconds(5);
constexpr unsigned idle_limit_seconds = 5;
// How late, at most, a request past its limit is cut off.
constexpr auto deadline_check_interval = std::chrono::milliseconds(100);
// Room for connections let go but not yet closed, so that a new one is not
// kept waiting for them to end.
constexpr std::size_t spare_connections = 8;
// Only a request that has arrived whole and needs the library or a folder
// takes one; a slow handler (a lookup waiting for the database, a large
// folder) holds one, a slow client none. Folder scans have a lane of their
// own, so they never delay lookups, and its few workers bound the listings
// held in memory at once.
constexpr std::size_t general_workers = 30;
constexpr std::size_t folder_workers = 2;
static_assert(general_workers + folder_workers < max_connections - spare_connections,
              "a new connection always finds a place that no worker holds");

using Link = ConnectionWatch::Link;

// One request, from its headers to its answer.
struct Exchange {
    Link* link = nullptr;  // never null: every connection has one
    Request request;
    std::string body;
    BodyRead read = BodyRead::complete;
    Reply reply;
    bool answered_here = false;  // by the server's own thread
    // To a worker, the connection suspended meanwhile. Resuming it takes
    // the server's lock, so the worker's reply is seen whole on resumption.
    bool handed_over = false;
    bool dropped = false;  // let go while it waited for a worker: nobody answered
};

// A listening socket on 127.0.0.1:`port`, or -1. Address reuse lets a port
// whose last connections are still closing count as free; port sharing is
// left off, so a port another listener holds is busy.
int listen_on(std::uint16_t port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(socket, SOMAXCONN) == 0)
        return socket;
    ::close(socket);
    return -1;
}

enum MHD_Result collect_header(void* cls, enum MHD_ValueKind, const char* name, const char* value) {
    static_cast<HeaderList*>(cls)->emplace_back(name, value ? value : "");
    return MHD_YES;
}

Request request_of(MHD_Connection* connection, const char* method, const char* path) {
    Request request{.method = method, .path = path, .headers = {}};
    MHD_get_connection_values(connection, MHD_HEADER_KIND, collect_header, &request.headers);
    return request;
}

// A header name is a token: a blank before the colon ("Host : a") or any
// other separator would let a name pass for another, or for none.
bool is_token(std::string_view name) {
    constexpr std::string_view separators = "\"(),/:;<=>?@[\\]{} \t";
    return !name.empty() && std::ranges::all_of(name, [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f && separators.find(c) == separators.npos;
    });
}

// Whether the body's end is declared once: by one length (every
// Content-Length header saying the same) or by chunks alone. Otherwise which
// bytes are the body and which the next request is a guess.
bool one_declared_length(const Request& request) {
    const std::size_t count = request.header_count("Content-Length");
    if (count > 0 && request.has_header("Transfer-Encoding")) return false;
    for (std::size_t i = 1; i < count; ++i)
        if (request.header("Content-Length", i) != request.header("Content-Length")) return false;
    return true;
}

// How a request must be refused before any of its body is read: a malformed
// header line, a chunked body on a method that takes none, a length in doubt,
// or a declared length over the limit; nothing when it may be read.
std::optional<BodyRead> refused_unread(const Request& request) {
    if (!std::ranges::all_of(request.headers, [](const auto& header) { return is_token(header.first); }))
        return BodyRead::malformed_header;
    if (!one_declared_length(request)) return BodyRead::unreadable;
    if (request.has_header("Transfer-Encoding")) {
        const bool takes_no_body = request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS";
        if (takes_no_body) return BodyRead::unreadable;
        return std::nullopt;
    }
    if (!request.has_header("Content-Length")) return std::nullopt;
    const std::string declared = request.header("Content-Length");
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(declared.data(), declared.data() + declared.size(), length);
    if (error == std::errc::result_out_of_range) return BodyRead::too_large;
    if (error != std::errc{} || end != declared.data() + declared.size()) return BodyRead::unreadable;
    if (length > body_limit) return BodyRead::too_large;
    return std::nullopt;
}

Link* link_of(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Link*>(info->socket_context) : nullptr;
}

enum MHD_Result queue_reply(MHD_Connection* connection, const Reply& reply) {
    MHD_Response* response =
        MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    for (const auto& [name, value] : reply.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    if (reply.close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const enum MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    return queued;
}

}  // namespace

struct LocalServer::Serving {
    ServerState state;
    AccessPolicy policy;
    ConnectionWatch watch{{.max_open = max_connections - spare_connections,
                           .request_limit = request_limit,
                           .answer_limit = answer_limit,
                           .check_interval = deadline_check_interval}};
    std::mutex handing_over;  // guards stopping and the lanes against the stop
    bool stopping = false;
    std::unique_ptr<runtime::ThreadPool> general = std::make_unique<runtime::ThreadPool>("local API", general_workers);
    std::unique_ptr<runtime::ThreadPool> folders =
        std::make_unique<runtime::ThreadPool>("local API folders", folder_workers);
    MHD_Daemon* daemon = nullptr;

    void answer(Exchange& exchange) {
        try {
            answer_request(state, policy, exchange.request, exchange.body, exchange.read, exchange.reply);
        } catch (const std::exception& e) {
            fail(exchange.reply, std::string("[HTTP] Request failed: ") + e.what());
        } catch (...) {
            fail(exchange.reply, "[HTTP] Request failed");
        }
    }

    // The client learns nothing of the failure's text; the log keeps it.
    static void fail(Reply& reply, const std::string& line) {
        log::line(log::Stream::error, line);
        reply.status = 500;
        reply.set_content("Internal Server Error", "text/plain; charset=utf-8");
    }

    enum MHD_Result send_reply(MHD_Connection* connection, Exchange& exchange) {
        watch.answer_ready(exchange.link);
        return queue_reply(connection, exchange.reply);
    }

    // Answered here, on the server's thread: a request that needs no worker,
    // or one refused before its body was read, whose connection then ends.
    enum MHD_Result answer_here(MHD_Connection* connection, Exchange& exchange) {
        answer(exchange);
        exchange.answered_here = true;
        return send_reply(connection, exchange);
    }

    // The whole request goes to a worker of its lane; the connection waits,
    // suspended, and costs the server's thread nothing until the worker hands
    // it back. Let go while it waits for the worker, it is handed back at
    // once, unanswered, which ends it, and the worker does nothing.
    enum MHD_Result hand_over(MHD_Connection* connection, Exchange& exchange, Lane lane) {
        std::lock_guard hold(handing_over);
        if (stopping) return MHD_NO;
        exchange.handed_over = true;
        MHD_suspend_connection(connection);
        auto handover = watch.request_whole(exchange.link, [connection, &exchange] {
            exchange.dropped = true;
            MHD_resume_connection(connection);
        });
        (lane == Lane::folders ? folders : general)->post([this, connection, &exchange, handover] {
            if (!watch.start_work(*handover)) return;
            answer(exchange);
            MHD_resume_connection(connection);
        });
        return MHD_YES;
    }

    enum MHD_Result on_request(MHD_Connection* connection, const char* path, const char* method,
                               const char* upload_data, std::size_t* upload_size, void** request_context) {
        auto* exchange = static_cast<Exchange*>(*request_context);
        if (!exchange) {
            exchange = new Exchange;
            exchange->link = link_of(connection);
            exchange->request = request_of(connection, method, path);
            *request_context = exchange;
            if (const auto read = refused_unread(exchange->request)) {
                exchange->read = *read;
                return answer_here(connection, *exchange);
            }
            return MHD_YES;  // the body, if any, comes next
        }
        if (exchange->answered_here) {
            *upload_size = 0;
            return MHD_YES;
        }
        if (*upload_size != 0) {
            // Past the limit the rest is read and dropped: the answer can go
            // out only once the body has ended, and the request's time limit
            // ends one that never does.
            const std::size_t size = std::exchange(*upload_size, 0);
            if (exchange->read == BodyRead::complete && exchange->body.size() + size <= body_limit) {
                exchange->body.append(upload_data, size);
            } else {
                exchange->read = BodyRead::too_large;
                exchange->body.clear();
            }
            return MHD_YES;
        }
        if (!exchange->handed_over) {
            const Lane lane = exchange->read == BodyRead::complete ? lane_of(exchange->request) : Lane::server_thread;
            if (lane == Lane::server_thread) return answer_here(connection, *exchange);
            return hand_over(connection, *exchange, lane);
        }
        // Resumed: the worker has made the reply, or the connection was let go.
        if (exchange->dropped) return MHD_NO;
        return send_reply(connection, *exchange);
    }

    void on_connection(MHD_Connection* connection, void** socket_context, MHD_ConnectionNotificationCode what) {
        if (what == MHD_CONNECTION_NOTIFY_CLOSED) {
            if (*socket_context) watch.closed(static_cast<Link*>(*socket_context));
            return;
        }
        const int socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
        // An answer must never wait for the client's delayed acknowledgement
        // of an earlier write.
        int yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        *socket_context = watch.opened(socket);
    }

    void on_completed(MHD_Connection* connection, void** request_context, MHD_RequestTerminationCode how) {
        delete static_cast<Exchange*>(*request_context);
        *request_context = nullptr;
        if (how != MHD_REQUEST_TERMINATED_COMPLETED_OK) return;
        if (Link* link = link_of(connection)) watch.answered(link);
    }

    bool bind_first_free(const std::vector<std::uint16_t>& ports, int& listener) {
        for (const std::uint16_t port : ports) {
            listener = listen_on(port);
            if (listener >= 0) {
                policy.port = port;
                return true;
            }
            log::line(log::Stream::output, "[HTTP] Port " + std::to_string(port) + " is in use, trying next...");
        }
        return false;
    }

    bool serve(int listener);
    void stop();
};

namespace {

enum MHD_Result access_handler(void* cls, MHD_Connection* connection, const char* path, const char* method, const char*,
                               const char* upload_data, std::size_t* upload_size, void** request_context) {
    return static_cast<LocalServer::Serving*>(cls)->on_request(connection, path, method, upload_data, upload_size,
                                                               request_context);
}

void connection_notice(void* cls, MHD_Connection* connection, void** socket_context,
                       MHD_ConnectionNotificationCode what) {
    static_cast<LocalServer::Serving*>(cls)->on_connection(connection, socket_context, what);
}

void completed_notice(void* cls, MHD_Connection* connection, void** request_context, MHD_RequestTerminationCode how) {
    static_cast<LocalServer::Serving*>(cls)->on_completed(connection, request_context, how);
}

}  // namespace

// One thread reads every connection (epoll); waiting for bytes costs it nothing.
bool LocalServer::Serving::serve(int listener) {
    log::line(log::Stream::output, "[HTTP] Serving on http://127.0.0.1:" + std::to_string(policy.port));
    daemon =
        MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_SUPPRESS_DATE_NO_CLOCK,
                         policy.port, nullptr, nullptr, access_handler, this, MHD_OPTION_LISTEN_SOCKET, listener,
                         MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(max_connections),
                         MHD_OPTION_CONNECTION_TIMEOUT, idle_limit_seconds, MHD_OPTION_NOTIFY_CONNECTION,
                         connection_notice, this, MHD_OPTION_NOTIFY_COMPLETED, completed_notice, this, MHD_OPTION_END);
    if (daemon) return true;
    ::close(listener);
    log::line(log::Stream::error, "[HTTP] Server error: the server could not start serving");
    log::line(log::Stream::output, "[HTTP] Server stopped serving");
    return false;
}

// No request is handed to a worker after this; those handed over are
// answered before the connections end.
void LocalServer::Serving::stop() {
    {
        std::lock_guard hold(handing_over);
        stopping = true;
    }
    general.reset();
    folders.reset();
    MHD_stop_daemon(daemon);
    log::line(log::Stream::output, "[HTTP] Server stopped serving");
}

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
    log::line(log::Stream::output, "[HTTP] Router configured");
    int listener = -1;
    if (!serving->bind_first_free(options.ports, listener))
        return std::unexpected(std::string("All ports in the group are occupied"));
    log::line(log::Stream::output, "[HTTP] Server starting on port " + std::to_string(serving->policy.port));
    if (!serving->serve(listener)) return std::unexpected(std::string("The server could not start serving"));
    return std::unique_ptr<LocalServer>(new LocalServer(std::move(serving)));
}

LocalServer::LocalServer(std::unique_ptr<Serving> serving) : serving_(std::move(serving)) {}

LocalServer::~LocalServer() { serving_->stop(); }

std::uint16_t LocalServer::port() const { return serving_->policy.port; }

}  // namespace lexin::local_api
