#include "host_routes.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <future>
#include <optional>
#include <utility>

#include "commands/call_message.hpp"
#include "commands/dispatcher.hpp"
#include "library/sqlite_service.hpp"
#include "library/sqlite_service_rows.hpp"
#include "ordavine/formats.hpp"
#include "runtime/os_error.hpp"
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

// Whether the request's cookies hold the run's key, compared in a time that
// tells nothing of how much of it a guess got right.
bool carries_key(const httplib::Request& request, const std::string& key) {
    const std::string prefix = std::string(key_cookie) + "=";
    const std::string header = request.get_header_value("Cookie");
    std::string_view cookies = header;
    while (!cookies.empty()) {
        const auto end = cookies.find(';');
        std::string_view cookie = cookies.substr(0, end);
        cookie.remove_prefix(std::min(cookie.find_first_not_of(' '), cookie.size()));
        if (cookie.starts_with(prefix)) {
            const std::string_view given = cookie.substr(prefix.size());
            return given.size() == key.size() && CRYPTO_memcmp(given.data(), key.data(), key.size()) == 0;
        }
        cookies = end == cookies.npos ? std::string_view{} : cookies.substr(end + 1);
    }
    return false;
}

// Any page the user visits could send requests to a port on 127.0.0.1, a
// name that resolves there could reach it too, and so could any process of
// this machine: only this page's own requests are served. The Host must name
// the loopback address and this port, an Origin (browsers send one with
// every cross-site request) must be this server's, a POST must carry JSON,
// which a plain form cannot send without the browser asking first, and a
// request to the host's own routes must carry the run's key.
std::optional<std::string> foreign_request(const httplib::Request& request, int port, const std::string& key) {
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
    if (request.path.starts_with("/__host/") && !carries_key(request, key)) return "not this run's key";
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

// Pictures are asked for by <img> elements, which send no Origin. The run's
// key keeps other processes out, but a page served from another port of
// 127.0.0.1 is of the same site, and its requests carry the key's cookie: the
// browser marks only the page's own requests as same-origin, which no other
// page can make it say.
bool from_own_page(const httplib::Request& request) {
    return request.get_header_value("Sec-Fetch-Site") == "same-origin";
}

// Only the pictures of the opened folder are shown, and the folder's rows are
// the library's; any other picture on the disk is none of the page's business.
bool in_library(const std::filesystem::path& file) {
    auto row = with_database([&](const DbHandle& db) { return get_file_by_path(db, file.native()); });
    return row && row->has_value();
}

// Whether the opened file begins as a picture of the format its name gives: a
// row may be a link, and a link named secret.png may name a text file.
bool starts_as(int descriptor, const std::filesystem::path& file) {
    constexpr std::string_view jpeg = "\xff\xd8\xff";
    constexpr std::string_view png = "\x89PNG\r\n\x1a\n";
    const std::string_view signature =
        ordavine::format_of_extension(file.extension().string().substr(1)) == ordavine::ImageFormat::Png ? png : jpeg;
    char head[8];
    const ssize_t got = ::pread(descriptor, head, signature.size(), 0);
    return got == static_cast<ssize_t>(signature.size()) && std::string_view(head, signature.size()) == signature;
}

// A picture file opened for streaming: the descriptor is closed when the
// answer is done with it.
struct OpenedPicture {
    explicit OpenedPicture(int fd) : descriptor(fd) {}
    OpenedPicture(const OpenedPicture&) = delete;
    OpenedPicture& operator=(const OpenedPicture&) = delete;
    ~OpenedPicture() { ::close(descriptor); }
    const int descriptor;
    std::size_t size = 0;
};

std::expected<std::shared_ptr<OpenedPicture>, std::string> open_picture(const std::filesystem::path& file) {
    // O_NONBLOCK: a FIFO put in the picture's place must not hold the thread
    // waiting for a writer. What is checked is what was opened.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::unexpected("asset: cannot read " + file.string() + ": " + os_error_text(errno));
    auto opened = std::make_shared<OpenedPicture>(descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::unexpected("asset: not a regular file: " + file.string());
    if (!starts_as(descriptor, file)) return std::unexpected("asset: not a picture: " + file.string());
    opened->size = static_cast<std::size_t>(status.st_size);
    return opened;
}

// A picture the page shows, by the window's asset rules and only to the page
// itself; the rest of the target is the asset URL's path ("/" and the encoded
// file path). The file goes out as it is read, a piece at a time.
void serve_picture(const httplib::Request& request, httplib::Response& response) {
    if (!from_own_page(request)) return refuse(response, "asset: only for this server's own page", 403);
    auto file = shell::asset_file_for(request.method, target_path(request).substr(asset_prefix.size()));
    if (!file) return refuse(response, file.error(), 404);
    if (!in_library(*file)) return refuse(response, "asset: not in the opened library: " + file->string(), 404);
    auto opened = open_picture(*file);
    if (!opened) return refuse(response, opened.error(), 404);
    response.set_content_provider(
        (*opened)->size, shell::asset_media_type(*file),
        [picture = *opened](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::array<char, 64 * 1024> piece;
            const ssize_t got = ::pread(picture->descriptor, piece.data(), std::min(length, piece.size()),
                                        static_cast<off_t>(offset));
            // A file cut short meanwhile ends the answer early rather than padding it.
            return got > 0 && sink.write(piece.data(), static_cast<std::size_t>(got));
        });
}

}  // namespace

std::optional<std::string> make_run_key() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
    std::string key;
    for (const unsigned char byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        key += hex;
    }
    return key;
}

void add_access_check(httplib::Server& server, Host& host) {
    server.set_pre_routing_handler([&host](const httplib::Request& request, httplib::Response& response) {
        auto foreign = foreign_request(request, host.port, host.key);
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
