/*
 * Turns undo and redo key presses on the web view into WebKit editing commands and lets other keys
 * go on to the view's own handling.
 */
#include "shell/editing_keys.hpp"

#include <gdk/gdkkeysyms.h>

namespace lexin::shell {

namespace {

gboolean on_key_press(GtkWidget* view, GdkEventKey* event, gpointer) {
    // The mask drops Caps Lock and Num Lock, and lowering the key makes Shift's Z match z. The
    // exact comparisons below still leave Ctrl+Alt+Z alone.
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const guint key = gdk_keyval_to_lower(event->keyval);
    const char* command = nullptr;
    if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_z) command = WEBKIT_EDITING_COMMAND_UNDO;
    else if ((modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && key == GDK_KEY_z) ||
             (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_y))
        command = WEBKIT_EDITING_COMMAND_REDO;
    if (command == nullptr) return FALSE;
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), command);
    return TRUE;
}

}  // namespace

void bind_undo_keys(WebKitWebView* view) { g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr); }

}  // namespace lexin::shell
