/*
 * Decides from a request's Host and Origin headers alone whether it is turned away, before any
 * route's work matters. Both checks must pass, and the Host is looked at first, so its message is
 * the one given when both fail.
 */
#include "local_api/access_policy.hpp"

#include <algorithm>

#include "local_api/header_text.hpp"

namespace lexin::local_api {

namespace {

bool names_this_server(std::string_view host, std::uint16_t port) {
    const std::string number = std::to_string(port);
    // The port is part of the name: with port 8080, "LOCALHOST:8080" matches but a bare
    // "localhost" does not.
    return equals_ignoring_ascii_case(host, "127.0.0.1:" + number) ||
           equals_ignoring_ascii_case(host, "localhost:" + number);
}

bool host_allowed(const Request& request, std::uint16_t port) {
    // Several Host headers leave it open which one a proxy or the page meant.
    switch (request.header_count("Host")) {
    case 0: return true;
    case 1: return names_this_server(trim_blanks(request.header("Host")), port);
    default: return false;
    }
}

bool origins_allowed(const Request& request, const std::vector<std::string>& allowed) {
    const std::size_t count = request.header_count("Origin");
    // One unlisted Origin among several is enough to refuse; without any the loop does not run and
    // the request passes.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string origin(trim_blanks(request.header("Origin", i)));
        // The comparison is exact, letter case included.
        if (std::ranges::find(allowed, origin) == allowed.end()) return false;
    }
    return true;
}

}  // namespace

std::optional<Refusal> refuse_foreign_request(const Request& request, const AccessPolicy& policy) {
    if (!host_allowed(request, policy.port)) return Refusal{403, "Forbidden: the Host header does not name this server"};
    if (!origins_allowed(request, policy.allowed_origins)) return Refusal{403, "Forbidden: this origin may not use the local API"};
    return std::nullopt;
}

}  // namespace lexin::local_api
