/*
 * Reads the allowed origins from the environment, starts the server with them and keeps it in a
 * list that is never freed. A failed start hands its error text on and adds nothing to the list.
 */
#include "local_api/start_server.hpp"

#include <cstdlib>
#include <mutex>

#include "local_api/header_text.hpp"
#include "local_api/local_server.hpp"

namespace lexin::local_api {

// Each round takes the text up to the next comma and drops it from the view: "a, ,b" gives "a" and
// "b".
std::vector<std::string> parse_allowed_origins(std::string_view setting) {
    std::vector<std::string> origins;
    while (!setting.empty()) {
        const auto comma = setting.find(',');
        const std::string_view origin = trim_blanks(setting.substr(0, comma));
        if (!origin.empty()) origins.emplace_back(origin);
        // Without a comma the view is emptied to end the loop; npos + 1 would wrap to 0 and start
        // over on the same text.
        setting = comma == setting.npos ? std::string_view{} : setting.substr(comma + 1);
    }
    return origins;
}

std::expected<std::uint16_t, std::string> start_server(AppHandlePtr app, std::shared_ptr<Database> database) {
    const char* setting = std::getenv(allowed_origins_setting);
    // getenv gives null for an unset variable, from which no string_view may be made.
    LocalServerOptions options{.ports = port_group(), .allowed_origins = parse_allowed_origins(setting ? setting : "")};
    auto server = LocalServer::start(ServerState{std::move(app), std::move(database)}, std::move(options));
    if (!server) return std::unexpected(std::move(server.error()));
    // Taken now, because the move into the list leaves *server null.
    const std::uint16_t port = (*server)->port();
    // Serving lasts until the process ends: the server is never destroyed, so
    // the process's exit never waits for a client's open connection.
    static std::mutex kept_lock;
    static auto* const kept = new std::vector<std::unique_ptr<LocalServer>>;
    std::lock_guard hold(kept_lock);
    kept->push_back(std::move(*server));
    return port;
}

}  // namespace lexin::local_api
