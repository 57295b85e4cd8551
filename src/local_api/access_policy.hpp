#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_api/exchange.hpp"
#include "local_api/json_body.hpp"

namespace lexin::local_api {

// Who may use the server. Local tools send no Origin and are served. A page
// in a browser always sends its Origin on the requests that matter (POST,
// preflights), so a page of any origin not listed here is refused and
// cannot scan folders, send events to the window or read picture rows.
// The Host must name this server, so a page whose own name was rebound to
// 127.0.0.1 (DNS rebinding) is refused too.
struct AccessPolicy {
    std::uint16_t port = 0;
    std::vector<std::string> allowed_origins;  // exact origins, such as "http://127.0.0.1:5173"
};

// The 403 refusal of a request whose Host is not 127.0.0.1:PORT or
// localhost:PORT (any letter case; a request without Host is served) or that
// carries an Origin not in the allow-list; nothing for any other request.
std::optional<Refusal> refuse_foreign_request(const Request& request, const AccessPolicy& policy);

}  // namespace lexin::local_api
