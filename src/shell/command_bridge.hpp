#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <webkit2/webkit2.h>

#include "app_handle/app_handle.hpp"

namespace lexin::shell {

struct PendingReply;

// Carries the page's calls to the dispatcher and the shell's services, and
// native events to the page's listeners. Lives on the main thread for the
// whole run; replies and events from worker threads are moved there first.
class CommandBridge {
public:
    CommandBridge(WebKitUserContentManager* content, std::string window_label);
    CommandBridge(const CommandBridge&) = delete;
    CommandBridge& operator=(const CommandBridge&) = delete;

    // Set once the window and the application handle exist.
    void attach(WebKitWebView* view, AppHandlePtr app);

    // Sends an event to the page's listeners of `event`. Main thread only.
    void deliver(const std::string& event, const std::string& payload_json);

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    void handle(json::Json& message, PendingReply* reply);
    static void refuse_malformed(PendingReply* reply, const std::string& why);
    void handle_service_call(const std::string& owner, const std::string& command, const json::Json& args,
                             PendingReply* reply);
    bool from_app_page() const;

    std::string window_label_;
    std::string run_key_;
    WebKitWebView* view_ = nullptr;
    AppHandlePtr app_;
    std::map<std::int64_t, std::string> listeners_;  // listener id -> event name
    std::int64_t next_listener_id_ = 1;
    std::int64_t next_event_id_ = 1;
};

}  // namespace lexin::shell
