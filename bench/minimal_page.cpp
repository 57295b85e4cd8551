// The anchors of bench/window_startup_bench.py: the least a GTK 3 window with
// a WebKitGTK view can do, with the same window size as the program. Without
// arguments it shows a blank document; with --page it shows the program's own
// embedded page, answered by the window's own app:// handler, so that what
// is left between the two is the program around the page. It writes one line
// when the page has loaded.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app_context.hpp"
#include "shell/page_schemes.hpp"
#include "shell/rules/page_access.hpp"
#include "shell/web_files/web_files.hpp"

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    std::fputs("page ready\n", stderr);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const bool own_page = argc > 1 && std::strcmp(argv[1], "--page") == 0;
    if (argc > 2 || (argc == 2 && !own_page)) {
        std::fputs("usage: minimal_page [--page]\n", stderr);
        return 2;
    }
    const lexin::shell::PageAnswer answer_page = &lexin::webfiles::answer_page_request;
    const lexin::shell::WindowConfig window_config;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), window_config.sizes.first.width,
                                window_config.sizes.first.height);
    GtkWidget* view = webkit_web_view_new();
    if (own_page) lexin::shell::register_page_schemes(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view)), &answer_page);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    if (own_page) {
        const std::string start = std::string(lexin::shell::page_origin) + "/" + window_config.start_page;
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), start.c_str());
    } else {
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!DOCTYPE html><html><body></body></html>", nullptr);
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
