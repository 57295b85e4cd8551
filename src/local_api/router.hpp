#pragma once

#include <string_view>

#include "local_api/access_policy.hpp"
#include "local_api/api_handlers.hpp"
#include "local_api/exchange.hpp"

namespace lexin::local_api {

// How the server fared reading a request before it was routed: whole; with
// a body over the limit; with a body whose length is in doubt (two different
// Content-Lengths, a length beside chunks, a chunked body on a method that
// takes none); or with a header line that is not one (a name that is no
// token, as in "Host : a").
enum class BodyRead { complete, too_large, unreadable, malformed_header };

// Who answers a request. Everything that needs neither the library nor a
// folder (pings, preflights, refusals, unknown paths and methods) is answered
// by the server's own thread at once, so no client can keep it waiting; a
// lookup or an event takes a worker of the general lane, a folder scan one of
// the folder lane, whose few workers hold at most as many listings at once.
enum class Lane { server_thread, general, folders };
Lane lane_of(const Request& request);

// Answers one request: a foreign Host or Origin 403; a body that could not be
// read whole 413 or 400, and a malformed header line 400 (and the connection
// ends); OPTIONS as a preflight; an unknown path 404; a known path with
// another method 405 with Allow; a body refused by the route 415, 400 or 422;
// and otherwise the route's JSON reply with status 200. HEAD is answered as
// GET (the server leaves out the body). Every answer varies on the request's
// Origin, and one to an allowed origin names it in Access-Control-Allow-Origin.
void answer_request(const ServerState& state, const AccessPolicy& policy, const Request& request,
                    std::string_view body, BodyRead read, Reply& response);

}  // namespace lexin::local_api
