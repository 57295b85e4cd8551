#pragma once

namespace lexin::shell {

// The application's main function: builds the context on a thread of its
// own with an 8 MiB stack, then runs the shell until the window closes and
// ends the process with the event loop's status.
[[noreturn]] int app_main();

}  // namespace lexin::shell
