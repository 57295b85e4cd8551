// Serves the embedded page on 127.0.0.1 with the same answers as the
// window's page protocol, and stands in for the window's command bridge so
// the real page can run in a browser against the real dispatcher:
//   GET  /...                  the embedded web files (same mapping, types and headers)
//   POST /__host/invoke        {"cmd","args"} -> {"ok":true,"value"} | {"ok":false,"error"}
//   GET  /__host/events        server-sent events: "ready" once, then one message per emitted event
//   POST /__host/emit          {"event","payload"}: emits through the application handle
//   POST /__host/dialog        the next dialog's scripted answer, as command-runner takes it
//   GET  /__host/calls         with --record-calls: every command call received, in order
//   DELETE /__host/calls       forgets the recorded calls
// Usage: page-host [--port N] [--record-calls]; prints "page-host listening on ORIGIN".
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/call_message.hpp"
#include "commands/dispatcher.hpp"
#include "event_stream.hpp"
#include "json/json_text.hpp"
#include "runtime/allocator_arenas.hpp"
#include "scripted_app_handle.hpp"
#include "shell/web_files/web_files.hpp"

namespace {

using lexin::json::Json;

constexpr int keepalive_ms = 1000;
// A browser keeps several connections open per page, and every open event
// stream holds a thread: more threads than the library's default.
constexpr std::size_t server_threads = 32;

struct Options {
    int port = 0;
    bool record_calls = false;
};

std::optional<Options> read_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--record-calls") == 0) {
            options.record_calls = true;
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            options.port = std::atoi(argv[++i]);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

class CallLog {
public:
    void add(const std::string& name, const Json& args) {
        std::lock_guard lock(mutex_);
        calls_.push_back(Json{{"args", args}, {"cmd", name}});
    }
    std::string text() const {
        std::lock_guard lock(mutex_);
        return lexin::json::to_text(calls_);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_ = Json::array();
    }

private:
    mutable std::mutex mutex_;
    Json calls_ = Json::array();
};

// Bodies go through the same reader as the window's messages: a JSON object
// nested no deeper than a command's arguments may be.
std::optional<Json> json_body(const httplib::Request& request) {
    auto body = lexin::read_call_message(request.body);
    if (!body) return std::nullopt;
    return std::move(*body);
}

// The failure reply of a call, shaped as the page's bridge reads replies.
std::string failure_reply(const std::string& error) {
    return "{\"error\":" + lexin::json::to_text(Json(error)) + ",\"ok\":false}";
}

void refuse(httplib::Response& response, const std::string& why, int status = 400) {
    response.status = status;
    response.set_content(why + "\n", "text/plain; charset=utf-8");
}

// Any page the user visits could send requests to a port on 127.0.0.1, and a
// name that resolves there could reach it too: only this page's own requests
// are served. The Host must name the loopback address and this port, an
// Origin (browsers send one with every cross-site request) must be this
// server's, and a POST must carry JSON, which a plain form cannot send
// without the browser asking first.
std::optional<std::string> foreign_request(const httplib::Request& request, int port) {
    const std::string number = std::to_string(port);
    const std::string host = request.get_header_value("Host");
    if (host != "127.0.0.1:" + number && host != "localhost:" + number) return "not this server's Host";
    if (request.has_header("Origin")) {
        const std::string origin = request.get_header_value("Origin");
        if (origin != "http://127.0.0.1:" + number && origin != "http://localhost:" + number) return "foreign Origin";
    }
    if (request.method == "POST") {
        const std::string type = request.get_header_value("Content-Type");
        if (type.substr(0, type.find(';')) != "application/json") return "Content-Type must be application/json";
    }
    return std::nullopt;
}

// Runs one command through the real dispatcher and waits for its one reply.
std::string invoke(const std::string& name, Json args, const lexin::AppHandlePtr& app) {
    auto reply = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto answered = reply->get_future();
    lexin::CommandCall call;
    call.name = name;
    call.args = std::move(args);
    call.app = app;
    call.reply = [reply](bool ok, std::string text) { reply->set_value({ok, std::move(text)}); };
    if (!lexin::dispatch_command(std::move(call))) reply->set_value({false, lexin::command_not_found(name)});
    auto [ok, text] = answered.get();
    return ok ? "{\"ok\":true,\"value\":" + text + "}" : failure_reply(text);
}

void serve_events(const lexin::page_host::EventStream& events, httplib::Response& response) {
    struct Reader {
        std::size_t next;
        bool greeted = false;
    };
    auto reader = std::make_shared<Reader>(Reader{events.size()});
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream", [&events, reader](std::size_t, httplib::DataSink& sink) {
            std::string chunk;
            if (!reader->greeted) {
                reader->greeted = true;
                chunk = "event: ready\ndata: {}\n\n";
            } else {
                auto found = events.wait_after(reader->next, keepalive_ms);
                reader->next += found.size();
                for (const auto& event : found) chunk += "data: " + event + "\n\n";
                if (found.empty()) chunk = ": keepalive\n\n";
            }
            return sink.write(chunk.data(), chunk.size());
        });
}

}  // namespace

int main(int argc, char** argv) {
    lexin::runtime::bound_allocator_arenas();
    auto options = read_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: page-host [--port N] [--record-calls]\n");
        return 2;
    }

    lexin::page_host::EventStream events;
    std::size_t event_id = 0;
    std::mutex event_id_mutex;
    auto app = std::make_shared<lexin::testing::ScriptedAppHandle>(
        [&](std::string_view event, const Json& payload) {
            std::lock_guard lock(event_id_mutex);
            events.push(lexin::json::to_text(Json{{"event", event}, {"id", ++event_id}, {"payload", payload}}));
        });
    CallLog calls;

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(server_threads); };
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    server.Post("/__host/invoke", [&](const httplib::Request& request, httplib::Response& response) {
        auto body = lexin::read_call_message(request.body);
        const std::string* cmd = body ? lexin::string_member(*body, "cmd") : nullptr;
        if (cmd == nullptr) {
            response.status = 400;
            const std::string why = body ? "expected {\"cmd\":NAME,\"args\":{...}}" : body.error();
            return response.set_content(failure_reply("page-host: " + why), "application/json");
        }
        std::string name = *cmd;
        Json args = lexin::take_args(*body);
        if (options->record_calls) calls.add(name, args);
        response.set_content(invoke(name, std::move(args), app), "application/json");
    });
    server.Get("/__host/events", [&](const httplib::Request&, httplib::Response& response) {
        serve_events(events, response);
    });
    server.Post("/__host/emit", [&](const httplib::Request& request, httplib::Response& response) {
        auto body = json_body(request);
        if (!body || !body->contains("event") || !(*body)["event"].is_string())
            return refuse(response, "expected {\"event\":NAME,\"payload\":...}");
        app->emit((*body)["event"].get<std::string>(), body->value("payload", Json()));
        response.status = 204;
    });
    server.Post("/__host/dialog", [&](const httplib::Request& request, httplib::Response& response) {
        auto body = json_body(request);
        auto answer = body ? lexin::testing::dialog_answer_from_json(*body) : std::nullopt;
        if (!answer) return refuse(response, "unknown dialog answer");
        app->push_answer(std::move(*answer));
        response.status = 204;
    });
    if (options->record_calls) {
        server.Get("/__host/calls", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(calls.text(), "application/json");
        });
        server.Delete("/__host/calls", [&](const httplib::Request&, httplib::Response& response) {
            calls.clear();
            response.status = 204;
        });
    }

    std::string origin;
    int port = 0;
    server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
        auto foreign = foreign_request(request, port);
        if (!foreign) return httplib::Server::HandlerResponse::Unhandled;
        std::fprintf(stderr, "[WARN] page-host refused %s %s: %s\n", request.method.c_str(), request.path.c_str(),
                     foreign->c_str());
        refuse(response, "refused: " + *foreign, 403);
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        std::string_view target = request.target;
        target = target.substr(0, target.find_first_of("?#"));
        auto answer = lexin::webfiles::answer_page_request(target, origin);
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) response.set_header(name, value);
        response.set_content(std::move(answer.body), answer.content_type);
    });

    port = options->port == 0 ? server.bind_to_any_port("127.0.0.1")
                              : (server.bind_to_port("127.0.0.1", options->port) ? options->port : -1);
    if (port <= 0) {
        std::fprintf(stderr, "[ERROR] page-host could not listen on 127.0.0.1\n");
        return 1;
    }
    origin = "http://127.0.0.1:" + std::to_string(port);
    std::printf("page-host listening on %s\n", origin.c_str());
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
