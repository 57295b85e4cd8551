#include "shell/setup_app.hpp"

namespace lexin::shell {

void setup_app(const AppHandlePtr&) {
    // The window is built without a menu bar, so the application menu is
    // empty already. The set-up task (token, user state, local server) is
    // started here once it exists.
}

}  // namespace lexin::shell
