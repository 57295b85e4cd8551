#include "commands/setup_task.hpp"

#include "account/auth_service.hpp"
#include "account/user_state_store.hpp"
#include "library/sqlite_service.hpp"
#include "local_api/start_server.hpp"
#include "runtime/log.hpp"
#include "runtime/thread_pool.hpp"

namespace lexin {

namespace {

// Stage 3: the local HTTP server, on the database cell (made here on its
// first use) and the application handle; it serves for the rest of the run.
void start_local_server(const AppHandlePtr& app) {
    const std::shared_ptr<Database>& database = get_database();
    log::line(log::Stream::output, "[HTTP] Starting HTTP server...");
    const auto port = local_api::start_server(app, database);
    if (port) log::line(log::Stream::output, "[HTTP] Server started on port " + std::to_string(*port));
    else log::line(log::Stream::error, "[HTTP] Failed to start server: " + port.error());
}

}  // namespace

void run_setup(const AppHandlePtr& app) {
    // The saved user first: it is a quick file read, while the keychain may
    // take seconds to answer. A sign-in check that arrives meanwhile then
    // finds the user and waits for the token store, instead of finding
    // nobody signed in and showing the sign-in card.
    account::restore_user_state(*app);
    account::initialize_auth_service(app);
    start_local_server(app);
}

void start_setup(const AppHandlePtr& app) {
    runtime::worker_pool().post([app] { run_setup(app); });
}

}  // namespace lexin
