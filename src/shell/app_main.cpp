#include "shell/app_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <pthread.h>

#include "account/account_endpoint.hpp"
#include "account/orderly_end.hpp"
#include "runtime/fatal.hpp"
#include "shell/shell.hpp"
#include "shell/web_files/web_files.hpp"

namespace lexin::shell {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

void* build_context_thread(void* slot) {
    try {
        *static_cast<std::optional<AppContext>*>(slot) = build_app_context(&webfiles::answer_page_request);
    } catch (...) {
        // Left empty: the main thread reports it.
    }
    return nullptr;
}

}  // namespace

int app_main() {
    // Before anything slow: a signal during start-up must not kill the
    // program with its settings unwritten.
    quit_on_termination_signals();
    // The test settings of the account client are read once, here.
    account::account_endpoint();
    std::optional<AppContext> context;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_size);
    pthread_t builder;
    int started = pthread_create(&builder, &attributes, build_context_thread, &context);
    pthread_attr_destroy(&attributes);
    if (started != 0) runtime::fatal("unable to create thread with 8MiB stack");
    pthread_join(builder, nullptr);
    if (!context) {
        std::fprintf(stderr, "failed to build the application context\n");
        std::exit(101);
    }
    int status = run_shell(std::move(*context));
    account::end_account_client();
    // Settings are written by now. Tasks still running (a dialog whose window
    // is gone, a server) must not hold the exit up, so the process ends here.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace lexin::shell
