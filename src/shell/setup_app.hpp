#pragma once

#include "app_handle/app_handle.hpp"

namespace lexin::shell {

// The set-up hook, run once on the main thread when the window exists: the
// application menu stays empty (the window shows no menu bar), and the
// set-up task is started in the background.
void setup_app(const AppHandlePtr& app);

}  // namespace lexin::shell
