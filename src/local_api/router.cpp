/*
 * Turns a request into a reply by looking its path up in one constant table that holds the method,
 * the Allow text, the handler and the lane. answer_request applies the access policy first, then
 * looks at how the reading went, and only then lets answer_routed choose a handler. A handler
 * gives either JSON text or a Refusal, which becomes the status and body of the Reply. lane_of
 * reads the same table, so the choice of thread and the answer rest on the same data. Nothing
 * mutable is kept between requests.
 */
#include "local_api/router.hpp"

#include <array>
#include <expected>
#include <string>

#include "local_api/json_body.hpp"

namespace lexin::local_api {

namespace {

using RouteReply = std::expected<std::string, Refusal>;
using RouteBody = RouteReply (*)(const ServerState&, const Request&, std::string_view body);

// The views point at string literals, so a row owns no memory and the table can be read from
// several threads without a lock.
struct Route {
    std::string_view path;
    std::string_view method;  // GET routes answer HEAD as well
    std::string_view allow;   // the Allow header of a 405
    RouteBody body;
    Lane lane;
};

// Fits ping to the RouteBody signature. The headers and body are ignored, so this route has no
// refusal of its own.
RouteReply ping_route(const ServerState&, const Request&, std::string_view) { return ping(); }

// Handle is a template argument, so each instance is a plain function whose address fits RouteBody
// and can stand in the constexpr table. It runs only when the body was read as a Record, and
// whatever text it returns goes out with status 200.
template <class Record, std::string (*Handle)(const ServerState&, const Record&)>
RouteReply json_route(const ServerState& state, const Request& request, std::string_view body) {
    auto read = read_json_body<Record>(request.header("Content-Type"), body);
    if (!read) return std::unexpected(std::move(read.error()));
    return Handle(state, *read);
}

constexpr std::string_view get_allow = "GET, HEAD, OPTIONS";
constexpr std::string_view post_allow = "POST, OPTIONS";

// Paths match exactly, case included: "/api/ping/" finds no row and gets a 404. The allow text is
// not derived from the method, so the two must be changed together.
constexpr std::array routes{
    Route{"/api/ping", "GET", get_allow, ping_route, Lane::server_thread},
    Route{"/api/getsingleFilebyfilename", "POST", post_allow, json_route<FilenameRequest, get_single_file_by_filename>,
          Lane::general},
    // An event may wait for whoever takes it.
    Route{"/api/debug/emit-progress", "POST", post_allow, json_route<DebugEmitProgressRequest, emit_progress>,
          Lane::general},
    Route{"/api/debug/open-folder", "POST", post_allow, json_route<DebugOpenFolderRequest, debug_open_folder>,
          Lane::folders},
    Route{"/api/debug/get-files", "POST", post_allow, json_route<DebugGetFilesRequest, debug_get_files>, Lane::folders},
};

// The pointer leads into the static table and stays valid for the whole run; null means an unknown
// path.
const Route* find_route(std::string_view path) {
    for (const Route& route : routes)
        if (route.path == path) return &route;
    return nullptr;
}

bool method_matches(const Route& route, std::string_view method) {
    return method == route.method || (route.method == "GET" && method == "HEAD");
}

void refuse(Reply& response, const Refusal& refusal) {
    response.status = refusal.status;
    response.set_content(refusal.text, "text/plain; charset=utf-8");
}

// The request's own origin is echoed, so replies differ by origin, and Vary keeps a cache from
// handing one origin's reply to another.
void add_cors_headers(const Request& request, Reply& response) {
    response.set_header("Vary", "origin, access-control-request-method, access-control-request-headers");
    // Only an allowed origin gets this far; tools without Origin get no CORS answer.
    if (request.has_header("Origin")) response.set_header("Access-Control-Allow-Origin", request.header("Origin"));
}

// answer_request calls this only for a read that is not complete, so the default case stands for
// unreadable.
Refusal unread_refusal(BodyRead read) {
    switch (read) {
        case BodyRead::too_large:
            return {413, "The request body is larger than 64 KiB"};
        case BodyRead::malformed_header:
            return {400, "A header line of the request is malformed"};
        default:
            return {400, "The request body could not be read"};
    }
}

// The path is not looked up, so OPTIONS on an unknown path gets this 200 too, and the methods
// named are those of the whole table.
void answer_preflight(Reply& response) {
    response.status = 200;
    response.set_header("Access-Control-Allow-Methods", "GET,POST,OPTIONS");
    response.set_header("Access-Control-Allow-Headers", "content-type");
}

// The path is judged before the method: POST to an unknown path is a 404, POST to "/api/ping" a
// 405 with "GET, HEAD, OPTIONS".
void answer_routed(const ServerState& state, const Request& request, std::string_view body,
                   Reply& response) {
    if (request.method == "OPTIONS") return answer_preflight(response);
    const Route* route = find_route(request.path);
    if (!route) {
        response.status = 404;
        return;
    }
    if (!method_matches(*route, request.method)) {
        response.status = 405;
        response.set_header("Allow", std::string(route->allow));
        return;
    }
    auto reply = route->body(state, request, body);
    if (!reply) return refuse(response, reply.error());
    response.status = 200;
    response.set_content(std::move(*reply), "application/json");
}

}  // namespace

// Repeats the checks of answer_routed, so that a request ending without a handler takes no worker;
// a change to one must be made in the other. POST to "/api/debug/get-files" gives folders, while
// GET to it will be a 405 and gives server_thread.
Lane lane_of(const Request& request) {
    const Route* route = find_route(request.path);
    if (!route || request.method == "OPTIONS" || !method_matches(*route, request.method)) return Lane::server_thread;
    return route->lane;
}

void answer_request(const ServerState& state, const AccessPolicy& policy, const Request& request,
                    std::string_view body, BodyRead read, Reply& response) {
    // Said on every answer: a reply is never cut to a range.
    response.set_header("Accept-Ranges", "none");
    // Comes before everything else, so a foreign request gets no CORS headers and reaches no
    // handler, whatever the state of its body.
    if (auto refusal = refuse_foreign_request(request, policy)) {
        refuse(response, *refusal);
    } else {
        // Set before the body is judged, so that a page of an allowed origin can also read the 413
        // or 400.
        add_cors_headers(request, response);
        if (read == BodyRead::complete) return answer_routed(state, request, body, response);
        refuse(response, unread_refusal(read));
    }
    // The rest of a body the server did not read must never be taken for the next request.
    if (read != BodyRead::complete) response.close = true;
}

}  // namespace lexin::local_api
