/*
 * Carries calls from the page to the program and events back. The constructor injects the script
 * with a fresh run key and starts receiving; attach supplies the view and the app, and until then
 * calls are refused because there is no page address to check. on_message parses a message, handle
 * checks its key and passes it to the command dispatcher or to a service call answered here, and
 * send_reply settles the page's promise. listeners_ records which events the page wants, so that
 * deliver runs no script for the others.
 */
#include "shell/command_bridge.hpp"

#include <exception>
#include <expected>
#include <fstream>

#include "commands/call_message.hpp"
#include "commands/dispatcher.hpp"
#include "runtime/fatal.hpp"
#include "runtime/log.hpp"
#include "shell/bridge_script.hpp"
#include "shell/browser_opener.hpp"
#include "shell/main_thread.hpp"
#include "shell/rules/page_access.hpp"

namespace lexin::shell {

// A call waiting for its answer. The answer is made in the JSC context the
// message arrived in: WebKit serialises it there, and a value of another
// context belongs to another VM, whose strings then die under the wrong one.
struct PendingReply {
    // Both pointers hold a reference of their own, released in send_reply, because an answer may
    // come long after the message handler has returned.
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

namespace {

using json::Json;

// 16 bytes of system randomness as hex.
std::string make_run_key() {
    unsigned char bytes[16] = {};
    std::ifstream random("/dev/urandom", std::ios::binary);
    // A short read is fatal too: a key left partly zero would be easier to guess.
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        runtime::fatal("cannot read system randomness for the command bridge");
    std::string key;
    static const char* digits = "0123456789abcdef";
    for (unsigned char b : bytes) {
        // High half first: byte 0xA7 adds "a7", so 16 bytes give 32 digits.
        key += digits[b >> 4];
        key += digits[b & 15];
    }
    return key;
}

// Answers one call and lets go of it. Main thread only.
void send_reply(PendingReply* pending, bool ok, const std::string& text) {
    // On success the text is pasted in as it stands, so it must already be JSON, such as 7 or
    // null. An error is plain text and is quoted and escaped here.
    std::string envelope = ok ? "{\"ok\":true,\"value\":" + text + "}"
                              : "{\"ok\":false,\"error\":" + json::to_text(Json(text)) + "}";
    JSCValue* value = jsc_value_new_string(pending->context, envelope.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
    // The pointer is dead from here on, so a caller must not touch it after sending.
    delete pending;
}

// A new page starts with no listeners.
void forget_listeners(WebKitWebView*, WebKitLoadEvent event, gpointer listeners) {
    // Cleared at commit, not at the end of loading, since the new page's scripts may register
    // listeners while it is still loading.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<std::map<std::int64_t, std::string>*>(listeners)->clear();
}

}  // namespace

CommandBridge::CommandBridge(WebKitUserContentManager* content, std::string window_label)
    : window_label_(std::move(window_label)), run_key_(make_run_key()) {
    WebKitUserScript* script = webkit_user_script_new(
        bridge_script(run_key_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Connected before the channel is registered, so that no message can arrive without a handler.
    // The signal holds the bare this pointer, so the bridge must stay at its address while
    // connected.
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + bridge_channel).c_str(),
                     G_CALLBACK(&CommandBridge::on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_channel, nullptr);
}

void CommandBridge::attach(WebKitWebView* view, AppHandlePtr app) {
    view_ = view;
    app_ = std::move(app);
    g_signal_connect(view, "load-changed", G_CALLBACK(forget_listeners), &listeners_);
}

// Asks for the view's address at the moment of the call, so a view that has moved to another page
// loses access at once. No view or no address counts as outside.
bool CommandBridge::from_app_page() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri && navigation_allowed(uri);
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer self) {
    auto* bridge = static_cast<CommandBridge*>(self);
    auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                     JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    // Stands as the error when the value is not a string; otherwise the parse result replaces it.
    std::expected<Json, std::string> message = std::unexpected(std::string("not a text"));
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        message = read_call_message(text);
        g_free(text);
    }
    // Nothing the page sends may end the program: a malformed message is
    // refused and logged, and the bridge goes on serving.
    try {
        if (message) bridge->handle(*message, pending);
        else refuse_malformed(pending, message.error());
    } catch (const std::exception& e) {
        refuse_malformed(pending, e.what());
    }
    // Tells WebKit that the message is taken care of, even when the reply is still to come.
    return TRUE;
}

void CommandBridge::refuse_malformed(PendingReply* reply, const std::string& why) {
    log::warn("Refused a malformed bridge message: " + why);
    send_reply(reply, false, "refused: malformed bridge message");
}

void CommandBridge::handle(Json& message, PendingReply* reply) {
    // Only the app's own top frame knows the run key; anything else is refused unread.
    const std::string* key = string_member(message, "key");
    // Checked before anything else in the message is used; the key and the page address must both
    // fit.
    if (key == nullptr || *key != run_key_ || !from_app_page()) {
        log::warn("Refused a bridge message from outside the app's page");
        send_reply(reply, false, "refused: not the app's page");
        return;
    }
    const std::string* kind = string_member(message, "kind");
    const std::string* command = string_member(message, "cmd");
    if (kind == nullptr || command == nullptr) return refuse_malformed(reply, "no kind or cmd text");
    if (*kind == "plugin") {
        const std::string* owner = string_member(message, "owner");
        const Json args = take_args(message);
        if (owner == nullptr || !args.is_object()) return refuse_malformed(reply, "no owner text or args object");
        handle_service_call(*owner, *command, args, reply);
        return;
    }
    if (*kind != "invoke") {
        send_reply(reply, false, "refused: unknown message kind");
        return;
    }
    CommandCall call;
    call.name = *command;
    call.args = take_args(message);
    call.app = app_;
    // A command may finish on another thread, while the reply belongs to the main one, so the
    // answer is posted there with its text moved along.
    call.reply = [reply](bool ok, std::string text) {
        run_on_main([reply, ok, text = std::move(text)] { send_reply(reply, ok, text); });
    };
    // False means that no such command exists and the reply is sent here; the dispatcher must then
    // not have used call.reply, as the pending reply can be answered just once.
    if (!dispatch_command(std::move(call))) send_reply(reply, false, command_not_found(*command));
}

void CommandBridge::handle_service_call(const std::string& owner, const std::string& command, const Json& args,
                                        PendingReply* reply) {
    // The permission check comes before the choice of branch, and the last branch takes whatever
    // else it admits. A newly permitted service call therefore needs its own branch above, or it
    // would be treated as shell.open.
    if (!page_may_call(window_label_, owner, command)) {
        send_reply(reply, false, owner + "." + command + " not allowed on window " + window_label_);
        return;
    }
    if (owner == "event" && command == "listen") {
        const std::string* event = string_member(args, "event");
        if (event == nullptr) return refuse_malformed(reply, "listen without an event name");
        // Ids only count up and are not reset when a page changes, so an old page's id cannot
        // match a new listener.
        std::int64_t id = next_listener_id_++;
        listeners_[id] = *event;
        send_reply(reply, true, std::to_string(id));
    } else if (owner == "event" && command == "unlisten") {
        auto id = args.find("id");
        if (id == args.end() || !id->is_number_integer()) return refuse_malformed(reply, "unlisten without a number id");
        // Erasing an unknown id does nothing and still counts as success, which suits an unlisten
        // that arrives after a page change has emptied the map.
        listeners_.erase(id->get<std::int64_t>());
        send_reply(reply, true, "null");
    } else {  // shell.open
        const std::string* url = string_member(args, "url");
        if (url == nullptr) return refuse_malformed(reply, "open without a url text");
        auto opened = open_in_browser(*url);
        send_reply(reply, opened.has_value(), opened ? "null" : opened.error());
    }
}

// One script call serves all handlers of the event, since the page picks them by name. The payload
// is pasted in as code and must be valid JSON: event "done" with payload {"n":1} and event id 5
// runs window.__lexinDeliver("done",{"n":1},5);. Without a matching listener the event is dropped
// and uses up no id.
void CommandBridge::deliver(const std::string& event, const std::string& payload_json) {
    bool listened = false;
    for (const auto& [id, name] : listeners_) listened = listened || name == event;
    if (!listened || !view_) return;
    std::string script = "window.__lexinDeliver(" + json::to_text(Json(event)) + "," + payload_json + "," +
                         std::to_string(next_event_id_++) + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace lexin::shell
