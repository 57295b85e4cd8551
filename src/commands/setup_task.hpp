#pragma once

#include "app_handle/app_handle.hpp"

namespace lexin {

// The set-up task, in the calling thread: (1) the saved user state is
// restored; (2) the token store receives the handle, probes the keychain and
// loads a saved token; (3) the local HTTP server is started. Each stage logs
// its progress; only a settings store that cannot be opened ends the process.
void run_setup(const AppHandlePtr& app);

// Starts run_setup as a task of its own on the worker pool; nothing waits for it.
void start_setup(const AppHandlePtr& app);

}  // namespace lexin
