/*
 * Runs a test's checks against a real shell window and acts on it as a user would. run_window_test
 * prepares a scratch folder and a time limit, starts the shell, calls the checks on the first page
 * load and then closes the window. The checks use the other functions to send GTK events, answer
 * dialogs and run page scripts, and wait through spin_until so that callbacks can arrive
 * meanwhile.
 */
#include "window_driver.hpp"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace lexin::testing {

namespace {
int failures = 0;
}  // namespace

// A failed check is printed and counted but doesn't stop the test, so later checks still run;
// run_window_test turns the count into the exit code.
void check(bool ok, const std::string& name, const std::string& detail) {
    std::printf("%s %s%s%s\n", ok ? "[PASS]" : "[FAIL]", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    if (!ok) ++failures;
}

int failed_checks() { return failures; }

int run_window_test(int argc, char** argv, const WindowTest& test) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ARTIFACT_FOLDER\n", argv[0]);
        return 2;
    }
    // Into a pipe, output would otherwise sit in a buffer. Flushing at each line lets a waiting
    // program read it at once and keeps the lines already printed if the alarm ends the process.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::filesystem::path artifacts = argv[1];
    char scratch_template[] = "/tmp/lexin-window-test-XXXXXX";
    const std::filesystem::path scratch = mkdtemp(scratch_template);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    if (test.prepare) test.prepare(scratch);
    // SIGALRM ends the process when a run hangs, even inside the checks. The clock starts after
    // prepare, and 0 would mean no limit.
    alarm(test.time_limit_s);

    lexin::shell::ShellHooks hooks;
    hooks.on_first_load = [&](lexin::shell::Shell& shell) {
        test.checks(shell, artifacts, scratch);
        gtk_widget_destroy(GTK_WIDGET(shell.window));
    };
    lexin::shell::run_shell(lexin::shell::build_app_context(test.answer), std::move(hooks));
    std::filesystem::remove_all(scratch);
    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}

void write_tiny_png(const std::filesystem::path& file) {
    // A 1x1 PNG.
    static const unsigned char tiny_png[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
    0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(tiny_png), sizeof tiny_png);
}

// A left click at (x, y) of the widget, delivered as the window system's own would be.
void click(GtkWidget* widget, int x, int y) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free drops a reference to the window, so the event needs one of its own.
        event->button.window = GDK_WINDOW(g_object_ref(window));
        event->button.x = x;
        event->button.y = y;
        event->button.button = 1;
        event->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(event, pointer);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

void send_key(GtkWidget* widget, guint keyval, GdkModifierType modifiers) {
    // Key events go to the toplevel window, and GTK passes them on to its focus widget, so the
    // widget needs the focus first, for instance through give_focus.
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    GdkDisplay* display = gdk_window_get_display(window);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.state = modifiers;
        // The first key that yields the symbol is used. Level 1 is the shifted one, so where A
        // shares its key with a, asking for A adds Shift. With no such key the keycode stays unset
        // and the symbol alone is sent.
        if (count > 0) {
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            event->key.group = static_cast<guint8>(keys[0].group);
            if (keys[0].level == 1) event->key.state |= GDK_SHIFT_MASK;
        }
        gdk_event_set_device(event, keyboard);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    g_free(keys);
}

void give_focus(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    // The made-up focus-in event marks the window as focused without help from a window manager;
    // the grab afterwards makes the widget the one that receives its keys.
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(window));
    event->focus_change.in = TRUE;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
    gtk_widget_grab_focus(widget);
}

// The open dialog window with this title, if any.
GtkWidget* find_dialog(const std::string& title) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* shown = gtk_window_get_title(window);
        // An untitled window gives null, which must be ruled out before the comparison. The loop
        // goes on after a match, so of two dialogs with one title the last listed is returned.
        if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)) && shown && title == shown)
            found = GTK_WIDGET(window);
    }
    g_list_free(windows);
    return found;
}

bool choose_in_folder_picker(const std::filesystem::path& folder) {
    GtkWidget* chooser = nullptr;
    spin_until([&] { return (chooser = find_dialog("选择图片文件夹")) != nullptr; }, 10000);
    if (!chooser) return false;
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    // The chooser may take up the folder later, so the answer waits up to 5 seconds for it to
    // report the same path. The response is sent either way: true means that a dialog was found
    // and answered.
    spin_until([&] {
        char* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
        const bool there = shown && folder == shown;
        g_free(shown);
        return there;
    }, 5000);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    return true;
}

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
                // A result of undefined has no JSON text and becomes null. Parsing is told not to
                // throw, because an exception must not pass through the C code that called this
                // callback.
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
    // GDK may give no picture of the window; nothing is written then, and the result is false.
    bool saved = shot && gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
    if (shot) g_object_unref(shot);
    return saved;
}

}  // namespace lexin::testing
