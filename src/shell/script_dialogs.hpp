#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace lexin::shell {

// The page's alert and confirm boxes show as the program's own dialogs, with
// the window's title and the page's button texts, instead of the web view's
// box titled with the page's address and an English button.
void show_script_dialogs_as_own(WebKitWebView* view, GtkWindow* window);

}  // namespace lexin::shell
