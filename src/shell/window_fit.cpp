/*
 * Fits a window to its monitor in two passes. Before the window is shown, the configured sizes are
 * fitted to the bare work area. If that changed them, a configure handler waits until the frame
 * can be measured, fits the configured sizes again with the frame taken off, and disconnects
 * itself. A small heap record carries the configured sizes and the handler's id between the
 * passes.
 */
#include "shell/window_fit.hpp"

#include <algorithm>

namespace lexin::shell {

namespace {

GdkMonitor* monitor_under_pointer(GdkDisplay* display) {
    int x = 0;
    int y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &x, &y);
    if (GdkMonitor* under = gdk_display_get_monitor_at_point(display, x, y)) return under;
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
    return gdk_display_get_monitor(display, 0);
}

// The mask names only the minimum size, so GTK ignores the other fields of `limits`.
void set_least_size(GtkWindow* window, const WindowSizes& sizes) {
    GdkGeometry limits{};
    limits.min_width = sizes.least.width;
    limits.min_height = sizes.least.height;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
}

// Owned by the signal connection: the connection's destroy callback deletes it, so no other code
// may.
struct Framing {
    WindowSizes configured;
    gulong handler = 0;
};

// The first configure event after the window manager has put its frame
// around the window tells how much the frame adds; the window is fitted once
// more with that taken off the work area.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto* framing = static_cast<Framing*>(data);
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
    // A frame of 1008 by 640 around a content of 1000 by 600 gives 8 by 40.
    const Size extra{frame.width - event->width, frame.height - event->height};
    if (extra == Size{}) return FALSE;  // not framed yet, or no window manager
    // Copied first, because the disconnect below frees the record.
    const WindowSizes configured = framing->configured;
    g_signal_handler_disconnect(widget, framing->handler);  // frees `framing`
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(display, gtk_widget_get_window(widget)), &area);
    const WindowSizes fitted = fit_window(configured, {area.width - extra.width, area.height - extra.height});
    set_least_size(GTK_WINDOW(widget), fitted);
    // The framed window already fits, so only its least size needed changing.
    if (frame.width <= area.width && frame.height <= area.height) return FALSE;
    // The smaller of the present and the fitted side, so this step never enlarges the window.
    const Size size{std::min(event->width, fitted.first.width), std::min(event->height, fitted.first.height)};
    gtk_window_resize(GTK_WINDOW(widget), size.width, size.height);
    // Centres the window with its frame: in an area 1366 wide, a width of 1300 plus 8 of frame
    // leaves 58, so it starts 29 from the area's left edge.
    gtk_window_move(GTK_WINDOW(widget), area.x + (area.width - size.width - extra.width) / 2,
                    area.y + (area.height - size.height - extra.height) / 2);
    // FALSE lets GTK go on with its own handling of the event.
    return FALSE;
}

}  // namespace

void fit_to_work_area(GtkWindow* window, WindowSizes configured) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor_under_pointer(gtk_widget_get_display(GTK_WIDGET(window))), &area);
    const WindowSizes fitted = fit_window(configured, {area.width, area.height});
    gtk_window_set_default_size(window, fitted.first.width, fitted.first.height);
    set_least_size(window, fitted);
    if (fitted == configured) return;
    auto* framing = new Framing{configured};
    // The id is stored after connecting, since on_configure needs it to disconnect itself.
    framing->handler = g_signal_connect_data(
        window, "configure-event", G_CALLBACK(on_configure), framing,
        [](gpointer data, GClosure*) { delete static_cast<Framing*>(data); }, GConnectFlags(0));
}

}  // namespace lexin::shell
