/*
 * Builds a message dialog whose response ids are the button indexes, shows it without waiting, and
 * passes the answer on from the response signal.
 */
#include "shell/message_dialog.hpp"

namespace lexin::shell {

void show_message_dialog(GtkWindow* parent, const MessageBox& box, std::function<void(int)> done) {
    // The text goes through "%s" because GTK takes this argument as a printf format, and a percent
    // sign in the message would be read as a directive.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                               box.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
    const std::vector<std::string> labels = box.buttons.empty() ? std::vector<std::string>{"OK"} : box.buttons;
    // With the buttons "Yes" and "No", pressing "No" responds 1. GTK's own ids, such as the one
    // for closing the window, are negative, which the handler turns into 0.
    for (std::size_t i = 0; i < labels.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), labels[i].c_str(), static_cast<gint>(i));
    auto* callback = new std::function<void(int)>(std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                         auto* answer = static_cast<std::function<void(int)>*>(data);
                         (*answer)(response >= 0 ? response : 0);
                         delete answer;
                         gtk_widget_destroy(GTK_WIDGET(self));
                     }),
                     callback);
    gtk_widget_show(dialog);
}

}  // namespace lexin::shell
