#include "commands/setup_task.hpp"

#include "account/auth_service.hpp"
#include "account/log_line.hpp"
#include "account/user_state_store.hpp"
#include "runtime/thread_pool.hpp"

namespace lexin {

namespace {

void start_local_server(const AppHandlePtr&) {
    using account::log_line;
    using account::LogStream;
    log_line(LogStream::out, "[HTTP] Starting HTTP server...");
    log_line(LogStream::err, "[HTTP] Failed to start server: the local HTTP server is not built into this program");
}

}  // namespace

void run_setup(const AppHandlePtr& app) {
    account::initialize_auth_service(app);
    account::restore_user_state(*app);
    start_local_server(app);
}

void start_setup(const AppHandlePtr& app) {
    runtime::worker_pool().post([app] { run_setup(app); });
}

}  // namespace lexin
