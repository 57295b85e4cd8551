#include "shell/shell.hpp"

#include <cstdlib>
#include <glib-unix.h>
#include <signal.h>

#include "runtime/log.hpp"
#include "settings/settings_store.hpp"
#include "shell/browser_opener.hpp"
#include "shell/editing_keys.hpp"
#include "shell/gtk_app_handle.hpp"
#include "shell/list_face.hpp"
#include "shell/page_schemes.hpp"
#include "shell/rules/page_access.hpp"
#include "shell/rules/url_opener.hpp"
#include "shell/script_dialogs.hpp"
#include "shell/setup_app.hpp"
#include "shell/window_fit.hpp"

namespace lexin::shell {

namespace {

// The window stays on the app's own pages. A link to a web, mail or
// telephone address that the user clicks goes to the default browser
// instead; every other navigation and every new window is refused.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && navigation_allowed(target)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        url_opener_allows(target)) {
        if (auto opened = open_in_browser(target); !opened) log::warn(opened.error());
    } else {
        log::warn("Refused navigation to " + target);
    }
    return TRUE;
}

struct LoadHook {
    Shell* shell;
    std::function<void(Shell&)> on_first_load;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* hook = static_cast<LoadHook*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    // Off unless asked for: bench/window_startup_bench.py times the window to this line.
    if (std::getenv("LEXIN_REPORT_PAGE_READY")) log::line(log::Stream::error, "[page] ready");
    if (!hook->on_first_load) return;
    auto first = std::move(hook->on_first_load);
    hook->on_first_load = nullptr;
    first(*hook->shell);
}

bool quit_requested = false;  // main thread only

gboolean quit_on_signal(gpointer) {
    quit_requested = true;
    if (gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

void create_window(Shell& shell) {
    const WindowConfig& config = shell.context.window;
    WebKitWebContext* web_context = webkit_web_context_new();
    // The page is one document that lives for the whole run; a browser's memory
    // cache would keep showing a picture as it was first read, even after the
    // file was replaced or deleted and its row drawn again.
    webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_page_schemes(web_context, &shell.context.answer_page);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    shell.bridge = std::make_unique<CommandBridge>(content, config.label);

    shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);
    g_object_unref(web_context);
    WebKitSettings* settings = webkit_web_view_get_settings(shell.view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);  // no inspector in the shipped program
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(shell.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);

    shell.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(shell.window), config.label.c_str());
    gtk_window_set_title(shell.window, config.title.c_str());
    fit_to_work_area(shell.window, config.sizes);
    if (config.center) gtk_window_set_position(shell.window, GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
    show_script_dialogs_as_own(shell.view, shell.window);
    bind_undo_keys(shell.view);
    g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    shell.app = std::make_shared<GtkAppHandle>(shell.window, shell.bridge.get());
    shell.bridge->attach(shell.view, shell.app);
}

}  // namespace

void quit_on_termination_signals() {
    // SIGHUP is the terminal the program was started from closing: it ends
    // the run as the others do, so charges still queued are sent first.
    for (int stop_signal : {SIGHUP, SIGINT, SIGTERM}) g_unix_signal_add(stop_signal, quit_on_signal, nullptr);
}

int run_shell(AppContext context, ShellHooks hooks) {
    gtk_init(nullptr, nullptr);
    use_page_face_in_lists();
    Shell shell;
    shell.context = std::move(context);
    create_window(shell);
    LoadHook hook{&shell, std::move(hooks.on_first_load)};
    g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_load_changed), &hook);

    webkit_web_view_load_uri(shell.view, (std::string(page_origin) + "/" + shell.context.window.start_page).c_str());
    gtk_widget_show_all(GTK_WIDGET(shell.window));
    // The set-up hook runs once the event loop has started.
    g_idle_add_once([](gpointer app) { setup_app(*static_cast<AppHandlePtr*>(app)); }, &shell.app);

    if (!quit_requested) gtk_main();
    flush_settings_stores();
    return 0;
}

}  // namespace lexin::shell
