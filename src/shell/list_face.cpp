#include "shell/list_face.hpp"

#include <gtk/gtk.h>

namespace lexin::shell {

void use_page_face_in_lists() {
    GtkCssProvider* provider = gtk_css_provider_new();
    // The face the page's style sheet names first, as Debian installs it.
    gtk_css_provider_load_from_data(provider, "treeview { font-family: \"Noto Sans CJK SC\", sans-serif; }", -1,
                                    nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

}  // namespace lexin::shell
