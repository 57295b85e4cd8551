#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "app_handle/app_handle.hpp"

namespace lexin::shell {

// Shows `box` as a modal dialog of `parent` and hands `done` the index of the
// pressed button when it closes (0 when it is closed otherwise). Main thread only.
void show_message_dialog(GtkWindow* parent, const MessageBox& box, std::function<void(int)> done);

}  // namespace lexin::shell
