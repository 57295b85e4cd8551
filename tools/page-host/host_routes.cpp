#include "host_routes.hpp"

#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <utility>

#include "commands/call_message.hpp"
#include "commands/dispatcher.hpp"
#include "shell/rules/asset_request.hpp"
#include "shell/web_files/web_files.hpp"

namespace lexin::page_host {

namespace {

using json::Json;

constexpr int keepalive_ms = 1000;
constexpr std::string_view asset_prefix = "/__host/asset";

// Bodies go through the same reader as the window's messages: a JSON object
// nested no deeper than a command's arguments may be.
std::optional<Json> json_body(const httplib::Request& request) {
    auto body = read_call_message(request.body);
    if (!body) return std::nullopt;
    return std::move(*body);
}

// The failure reply of a call, shaped as the page's bridge reads replies.
std::string failure_reply(const std::string& error) {
    return "{\"error\":" + json::to_text(Json(error)) + ",\"ok\":false}";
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
std::string invoke(const std::string& name, Json args, const AppHandlePtr& app) {
    auto reply = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto answered = reply->get_future();
    CommandCall call;
    call.name = name;
    call.args = std::move(args);
    call.app = app;
    call.reply = [reply](bool ok, std::string text) { reply->set_value({ok, std::move(text)}); };
    if (!dispatch_command(std::move(call))) reply->set_value({false, command_not_found(name)});
    auto [ok, text] = answered.get();
    return ok ? "{\"ok\":true,\"value\":" + text + "}" : failure_reply(text);
}

void serve_events(const EventStream& events, httplib::Response& response) {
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

// The raw target without its query or fragment, still percent-encoded.
std::string_view target_path(const httplib::Request& request) {
    std::string_view target = request.target;
    return target.substr(0, target.find_first_of("?#"));
}

// A picture the page shows, by the window's asset rules; the rest of the
// target is the asset URL's path ("/" and the encoded file path).
void serve_picture(const httplib::Request& request, httplib::Response& response) {
    auto file = shell::asset_file_for(request.method, target_path(request).substr(asset_prefix.size()));
    if (!file) return refuse(response, file.error(), 404);
    std::ifstream in(*file, std::ios::binary);
    if (!in) return refuse(response, "asset: cannot read " + file->string(), 404);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    response.set_content(std::move(bytes), shell::asset_media_type(*file));
}

}  // namespace

void add_access_check(httplib::Server& server, Host& host) {
    server.set_pre_routing_handler([&host](const httplib::Request& request, httplib::Response& response) {
        auto foreign = foreign_request(request, host.port);
        if (!foreign) return httplib::Server::HandlerResponse::Unhandled;
        std::fprintf(stderr, "[WARN] page-host refused %s %s: %s\n", request.method.c_str(), request.path.c_str(),
                     foreign->c_str());
        refuse(response, "refused: " + *foreign, 403);
        return httplib::Server::HandlerResponse::Handled;
    });
}

void add_bridge_routes(httplib::Server& server, Host& host) {
    server.Post("/__host/invoke", [&host](const httplib::Request& request, httplib::Response& response) {
        auto body = read_call_message(request.body);
        const std::string* cmd = body ? string_member(*body, "cmd") : nullptr;
        if (cmd == nullptr) {
            response.status = 400;
            const std::string why = body ? "expected {\"cmd\":NAME,\"args\":{...}}" : body.error();
            return response.set_content(failure_reply("page-host: " + why), "application/json");
        }
        std::string name = *cmd;
        Json args = take_args(*body);
        if (host.record_calls) host.calls.add(name, args);
        response.set_content(invoke(name, std::move(args), host.app), "application/json");
    });
    server.Get("/__host/events", [&host](const httplib::Request&, httplib::Response& response) {
        serve_events(host.events, response);
    });
}

void add_test_routes(httplib::Server& server, Host& host) {
    server.Post("/__host/emit", [&host](const httplib::Request& request, httplib::Response& response) {
        auto body = json_body(request);
        if (!body || !body->contains("event") || !(*body)["event"].is_string())
            return refuse(response, "expected {\"event\":NAME,\"payload\":...}");
        host.app->emit((*body)["event"].get<std::string>(), body->value("payload", Json()));
        response.status = 204;
    });
    server.Post("/__host/dialog", [&host](const httplib::Request& request, httplib::Response& response) {
        auto body = json_body(request);
        auto answer = body ? testing::dialog_answer_from_json(*body) : std::nullopt;
        if (!answer) return refuse(response, "unknown dialog answer");
        host.app->push_answer(std::move(*answer));
        response.status = 204;
    });
    if (!host.record_calls) return;
    server.Get("/__host/calls", [&host](const httplib::Request&, httplib::Response& response) {
        response.set_content(host.calls.text(), "application/json");
    });
    server.Delete("/__host/calls", [&host](const httplib::Request&, httplib::Response& response) {
        host.calls.clear();
        response.status = 204;
    });
}

void add_page_routes(httplib::Server& server, Host& host) {
    server.Get(std::string(asset_prefix) + "/.*", serve_picture);
    server.Get(".*", [&host](const httplib::Request& request, httplib::Response& response) {
        auto answer = webfiles::answer_page_request(target_path(request), host.origin);
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) response.set_header(name, value);
        response.set_content(std::move(answer.body), answer.content_type);
    });
}

}  // namespace lexin::page_host
