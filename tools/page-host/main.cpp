// Serves the embedded page on 127.0.0.1 with the same answers as the
// window's page protocol, and stands in for the window's command bridge so
// the real page can run in a browser against the real dispatcher:
//   GET  /...                  the embedded web files (same mapping, types and headers)
//   GET  /__host/asset/PATH    a picture the page shows, PATH the percent-encoded file path,
//                              under the rules of the window's asset scheme
//   POST /__host/invoke        {"cmd","args"} -> {"ok":true,"value"} | {"ok":false,"error"}
//   GET  /__host/events        server-sent events: "ready" once, then one message per emitted event
//   POST /__host/emit          {"event","payload"}: emits through the application handle
//   POST /__host/dialog        the next dialog's scripted answer, as command-runner takes it
//   GET  /__host/calls         with --record-calls: every command call received, in order
//   DELETE /__host/calls       forgets the recorded calls
// Every /__host/ route wants the run's key in the cookie page_host_key.
// Usage: page-host [--port N] [--record-calls]; prints "page-host listening on ORIGIN key KEY".
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host_routes.hpp"
#include "json/json_text.hpp"
#include "runtime/allocator_bounds.hpp"

namespace {

using lexin::json::Json;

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

}  // namespace

int main(int argc, char** argv) {
    lexin::runtime::bound_allocator();
    auto options = read_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: page-host [--port N] [--record-calls]\n");
        return 2;
    }

    lexin::page_host::Host host;
    host.record_calls = options->record_calls;
    auto key = lexin::page_host::make_run_key();
    if (!key) {
        std::fprintf(stderr, "[ERROR] page-host could not make a key for this run\n");
        return 1;
    }
    host.key = std::move(*key);
    std::size_t event_id = 0;
    std::mutex event_id_mutex;
    host.app = std::make_shared<lexin::testing::ScriptedAppHandle>([&](std::string_view event, const Json& payload) {
        std::lock_guard lock(event_id_mutex);
        host.events.push(lexin::json::to_text(Json{{"event", event}, {"id", ++event_id}, {"payload", payload}}));
    });

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(server_threads); };
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    lexin::page_host::add_access_check(server, host);
    lexin::page_host::add_bridge_routes(server, host);
    lexin::page_host::add_test_routes(server, host);
    lexin::page_host::add_page_routes(server, host);

    host.port = options->port == 0 ? server.bind_to_any_port("127.0.0.1")
                                   : (server.bind_to_port("127.0.0.1", options->port) ? options->port : -1);
    if (host.port <= 0) {
        std::fprintf(stderr, "[ERROR] page-host could not listen on 127.0.0.1\n");
        return 1;
    }
    host.origin = "http://127.0.0.1:" + std::to_string(host.port);
    std::printf("page-host listening on %s key %s\n", host.origin.c_str(), host.key.c_str());
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
