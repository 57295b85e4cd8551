#include "shell/setup_app.hpp"

#include "commands/setup_task.hpp"

namespace lexin::shell {

void setup_app(const AppHandlePtr& app) {
    // The window is built without a menu bar, so the application menu is
    // empty already.
    start_setup(app);
}

}  // namespace lexin::shell
