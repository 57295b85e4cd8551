#pragma once

#include <functional>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_handle/app_handle.hpp"
#include "shell/app_context.hpp"
#include "shell/command_bridge.hpp"

namespace lexin::shell {

// The running desktop shell: the window "main" with its web view, the
// command bridge and the application handle. Main thread only.
struct Shell {
    AppContext context;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::unique_ptr<CommandBridge> bridge;
    AppHandlePtr app;
};

// What a caller may add to the run: tests drive the page once it has loaded.
struct ShellHooks {
    std::function<void(Shell&)> on_first_load;
};

// From this call on, SIGHUP, SIGINT and SIGTERM end the run as closing the window
// does (pending settings written, status 0), even when they come before the
// window exists. Call it first thing in the program, before any other thread.
void quit_on_termination_signals();

// Opens the window from the context, runs the set-up hook and the event loop
// until the window closes, then writes pending settings. Gives the exit status.
int run_shell(AppContext context, ShellHooks hooks = {});

}  // namespace lexin::shell
