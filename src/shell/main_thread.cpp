#include "shell/main_thread.hpp"

#include <glib.h>

#include "runtime/contained_job.hpp"

namespace lexin::shell {

namespace {

// GLib is C: what a job throws ends here as a logged line.
gboolean run_job(gpointer data) {
    runtime::run_contained(*static_cast<std::function<void()>*>(data), "A main-thread job");
    return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void run_on_main(std::function<void()> job) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)),
                               delete_job);
}

}  // namespace lexin::shell
