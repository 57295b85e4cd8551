/*
 * Takes over the web view's "script-dialog" signal and answers alert and confirm boxes through a
 * message dialog whose callback hands the result back to the page.
 */
#include "shell/script_dialogs.hpp"

#include "shell/message_dialog.hpp"

namespace lexin::shell {

namespace {

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer window) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // FALSE leaves the other kinds, such as prompts, to WebKit's own handling.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    MessageBox box{gtk_window_get_title(GTK_WINDOW(window)), webkit_script_dialog_get_message(dialog),
                   confirm ? std::vector<std::string>{"取消", "确定"} : std::vector<std::string>{"确定"}};
    // The page waits until the dialog is closed; the handle lives until then.
    webkit_script_dialog_ref(dialog);
    show_message_dialog(GTK_WINDOW(window), box, [dialog, confirm](int pressed) {
        // Index 1 is the second confirm button, "确定"; any other value counts as a refusal. The
        // answer must be set before the close, which lets the page go on.
        if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, pressed == 1);
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    });
    return TRUE;
}

}  // namespace

void show_script_dialogs_as_own(WebKitWebView* view, GtkWindow* window) {
    // The window travels as a bare pointer, so it must outlive this connection.
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), window);
}

}  // namespace lexin::shell
