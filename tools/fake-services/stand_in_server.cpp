#include "stand_in_server.hpp"

#include <sys/socket.h>

#include <thread>

#include <openssl/ssl.h>

#include "account_routes.hpp"
#include "connection_threads.hpp"
#include "generation_routes.hpp"
#include "named_answers.hpp"

namespace fake_services {
namespace {

// Each connection holds a thread for as long as it lasts, idle kept-alive
// time included, and the ones beyond the limit wait. The program keeps up to
// 100 requests in flight and up to 100 idle connections in each of its two
// clients (account and generation): with fewer threads a batch waits for idle
// connections to time out, and the stand-ins, not the program, set its pace.
constexpr std::size_t server_threads = 256;
// An idle kept-alive connection holds up the stop for this long.
constexpr time_t keep_alive_seconds = 1;
// Requests one connection may carry before it is closed: the library's own
// limit of 5 would give the program a fresh TLS handshake every few calls.
constexpr std::size_t keep_alive_requests = 1000;
// How long a client may take over its handshake and request: as long as the
// program's own limit, so a loaded machine's slow handshakes are not cut.
constexpr time_t client_seconds = 30;

void send(httplib::Response& response, const Answer& answer) {
    response.status = answer.status;
    response.set_content(answer.body, answer.content_type);
}

void send_json(httplib::Response& response, int status, const Json& body) {
    send(response, json_answer(status, body));
}

void send_error(httplib::Response& response, int status, const std::string& message) {
    send_json(response, status, Json{{"error", message}});
}

void send_no_content(httplib::Response& response) { response.status = 204; }

// Headers with the full Content-Length, then `kept` bytes of the body, then
// the connection ends: the library drops a connection whose body provider
// gives up.
void send_truncated(httplib::Response& response, const Answer& answer, std::size_t kept) {
    response.status = answer.status;
    auto part = std::make_shared<std::string>(answer.body.substr(0, kept));
    response.set_content_provider(answer.body.size(), answer.content_type,
                                  [part](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset == 0 && !part->empty()) sink.write(part->data(), part->size());
                                      return false;
                                  });
}

// Ends the connection under the request without a byte of answer; the
// library's own write then fails and it closes the socket.
void drop_connection(const httplib::Request& request) {
    if (request.ssl != nullptr) ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
}

}  // namespace

StandInServer::StandInServer(const ThrowawayTls& tls, DemoState state, AnswerBook answers, ServerOptions options)
    : server_(tls.server.get(), tls.server_key.get()),
      state_(std::move(state)),
      answers_(std::move(answers)),
      options_(options) {
    server_.new_task_queue = [] { return new ConnectionThreads(server_threads); };
    server_.set_socket_options([this](socket_t socket) {
        httplib::default_socket_options(socket);
        listening_socket_ = socket;
    });
    // Answers go out as they are written: otherwise an answer's second write
    // waits for the acknowledgement of its first, which the client delays.
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_timeout(keep_alive_seconds);
    server_.set_keep_alive_max_count(keep_alive_requests);
    server_.set_read_timeout(client_seconds);
    server_.set_write_timeout(client_seconds);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Patch(".*", handler);
    server_.Delete(".*", handler);
    server_.Options(".*", handler);
}

int StandInServer::bind() {
    if (!server_.is_valid()) return -1;
    int port = server_.bind_to_any_port("127.0.0.1");
    if (port <= 0) return port;
    // The library listens with a backlog of 5; a batch opens up to 100
    // connections at once, and the kernel refuses those beyond the backlog.
    if (::listen(listening_socket_, SOMAXCONN) != 0) return -1;
    state_.set_origin("https://127.0.0.1:" + std::to_string(port));
    return port;
}

void StandInServer::serve() {
    server_.listen_after_bind();
    serve_ended_ = true;
}

void StandInServer::wait_until_serving() const {
    // The library tells no one when its loop starts; the wait is short and once.
    while (!server_.is_running() && !serve_ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StandInServer::stop() {
    {
        std::lock_guard lock(stop_mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    server_.stop();
}

void StandInServer::wait_out(std::chrono::milliseconds delay) {
    std::unique_lock lock(stop_mutex_);
    stop_signal_.wait_for(lock, delay, [this] { return stopping_; });
}

void StandInServer::handle(const httplib::Request& request, httplib::Response& response) {
    if (request.path.starts_with("/__")) return control(request, response);
    requests_.add(request);
    const GenerationMode* generation = find_generation_mode(request.path);
    std::optional<GenerationStats::InFlight> in_flight;
    if (generation != nullptr) in_flight.emplace(stats_);
    std::optional<ScriptedAnswer> script = scripts_.take(request.path);
    const Answer answer = script ? scripted_answer(*script, request) : service_answer(request);
    auto delay = std::chrono::milliseconds(script ? script->delay_ms : 0);
    if (generation != nullptr) delay += options_.generation_latency;
    if (delay.count() > 0) wait_out(delay);
    if (script && script->close) return drop_connection(request);
    if (script && script->location) response.set_header("Location", *script->location);
    if (script && script->truncate && *script->truncate < answer.body.size()) {
        return send_truncated(response, answer, *script->truncate);
    }
    send(response, answer);
}

Answer StandInServer::service_answer(const httplib::Request& request) {
    if (auto answer = answer_account(state_, request)) return *answer;
    if (const GenerationMode* mode = find_generation_mode(request.path)) {
        return answer_generation(*mode, request, state_, answers_, options_.demo);
    }
    return envelope(404, "Not found");
}

bool StandInServer::is_known_answer(const std::string& path, const std::string& name) const {
    return is_common_answer(name) || (find_generation_mode(path) != nullptr && is_generation_answer(name));
}

Answer StandInServer::scripted_answer(const ScriptedAnswer& script, const httplib::Request& request) {
    Answer answer{200, script.body.value_or(""), "application/json"};
    const GenerationMode* generation = find_generation_mode(request.path);
    if (script.answer && generation != nullptr && is_generation_answer(*script.answer)) {
        answer = named_generation_answer(*script.answer, *generation, request, answers_, options_.demo);
    } else if (script.answer) {
        answer = common_answer(*script.answer, service_answer(request));
    }
    if (script.status) answer.status = *script.status;
    if (script.content_type) answer.content_type = *script.content_type;
    return answer;
}

void StandInServer::control(const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.path;
    const std::string& method = request.method;
    if (path == "/__requests" && method == "GET") return send_json(response, 200, requests_.all());
    if (path == "/__requests" && method == "DELETE") {
        requests_.clear();
        return send_no_content(response);
    }
    if (path == "/__script" && method == "POST") {
        Json body = Json::parse(request.body, nullptr, false);
        auto entry = read_script_entry(body);
        if (entry && entry->answer.answer && !is_known_answer(entry->path, *entry->answer.answer)) {
            entry = std::unexpected("unknown answer " + *entry->answer.answer);
        }
        if (!entry) return send_error(response, 400, entry.error());
        scripts_.add(std::move(*entry));
        return send_no_content(response);
    }
    if (path == "/__script" && method == "DELETE") {
        scripts_.clear();
        return send_no_content(response);
    }
    if (path == "/__stats" && method == "GET") return send_json(response, 200, stats_.view());
    if (path == "/__stats" && method == "DELETE") {
        stats_.reset();
        return send_no_content(response);
    }
    if (path == "/__state" && method == "GET") return send_json(response, 200, state_.view());
    if (path == "/__state" && method == "POST") {
        auto changed = state_.set(Json::parse(request.body, nullptr, false));
        if (!changed) return send_error(response, 400, changed.error());
        return send_json(response, 200, *changed);
    }
    send_error(response, 404, "no control route " + method + " " + path);
}

}  // namespace fake_services
