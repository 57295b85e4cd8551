#include "window_driver.hpp"

namespace lexin::testing {

json::Json run_page_script(WebKitWebView* view, const std::string& body) {
    struct Outcome {
        bool done = false;
        json::Json value;
    } outcome;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                char* text = jsc_value_to_json(value, 0);
                out->value = text ? json::Json::parse(text, nullptr, false) : json::Json();
                g_free(text);
                g_object_unref(value);
            } else {
                out->value = json::Json{{"script_error", error ? error->message : "unknown"}};
                g_clear_error(&error);
            }
            out->done = true;
        },
        &outcome);
    if (!spin_until([&] { return outcome.done; }, 20000)) return json::Json{{"script_error", "timed out"}};
    return outcome.value;
}

bool save_window_png(GtkWindow* window, const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
    bool saved = shot && gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
    if (shot) g_object_unref(shot);
    return saved;
}

}  // namespace lexin::testing
