#pragma once

#include <memory>
#include <optional>
#include <string>

#include <httplib.h>

#include "call_log.hpp"
#include "event_stream.hpp"
#include "scripted_app_handle.hpp"

namespace lexin::page_host {

// What the routes share: the application handle the commands run with, the
// events it emitted, the recorded calls, where the host listens, and the key
// of this run that every /__host/ request must carry.
struct Host {
    EventStream events;
    std::shared_ptr<testing::ScriptedAppHandle> app;
    bool record_calls = false;
    CallLog calls;
    int port = 0;
    std::string origin;  // "http://127.0.0.1:PORT" once bound
    std::string key;
};

// The cookie that carries the run's key: whoever started page-host reads the
// key from its first line and hands it to its own page alone (the web tests'
// harness sets the cookie in its browser), so no other process of this
// machine, nor a page of another site, can drive the host or see a picture.
inline constexpr const char* key_cookie = "page_host_key";

// A fresh key for a run: 32 random bytes as hex, or nothing when the system
// gives no randomness.
std::optional<std::string> make_run_key();

// Only this page's own requests are served (Host, Origin, JSON POSTs, and the
// run's key on every /__host/ route).
void add_access_check(httplib::Server& server, Host& host);

// The window's command bridge: /__host/invoke and /__host/events.
void add_bridge_routes(httplib::Server& server, Host& host);

// What the tests steer: /__host/emit, /__host/dialog and, with
// --record-calls, /__host/calls.
void add_test_routes(httplib::Server& server, Host& host);

// The pictures the page shows (/__host/asset/ENCODED-PATH, under the rules of
// the window's asset scheme) and the embedded web files (everything else).
void add_page_routes(httplib::Server& server, Host& host);

}  // namespace lexin::page_host
