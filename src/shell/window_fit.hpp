#pragma once

#include <gtk/gtk.h>

#include "shell/rules/window_size.hpp"

namespace lexin::shell {

// Sizes the window, before it is shown, for the work area of the monitor it
// opens on (the one under the pointer, as centring uses); once the window
// manager has framed it, shrinks it further where the frame would still
// reach past that work area.
void fit_to_work_area(GtkWindow* window, WindowSizes configured);

}  // namespace lexin::shell
