// Drives the real command dispatcher headlessly, one JSON request per line:
//   {"cmd":"NAME","args":{...}}         a command call
//   {"dialog":{"folder":"/path"}}       the next folder picker answers this
//   {"dialog":{"save":"/path"}}         the next save panel answers this
//   {"dialog":{"cancel":true}}          the next dialog is cancelled
//   {"dialog":{"button":1}}             the next message box answers button 1
// Prints one line per reply ({"ok":true,"value":...} / {"ok":false,"error":"..."})
// and per event ({"event":"...","payload":...}). A request waits for the one
// before it to reply, so the output is in request order; a request with
// "async":true runs alongside the next ones, as calls from the page do. The
// runner waits for every reply before it exits.
//
// `--setup` runs the program's set-up task (token, user state, local server)
// before the first request is read. Diagnostic lines go to standard error.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "account/account_endpoint.hpp"
#include "runtime/log_line.hpp"
#include "commands/dispatcher.hpp"
#include "commands/setup_task.hpp"
#include "json/json_text.hpp"
#include "scripted_app_handle.hpp"

namespace {

using lexin::json::Json;

std::mutex output_mutex;

void print_text(const std::string& text) {
    std::lock_guard lock(output_mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Reply lines keep "ok" first, as people read them.
void print_reply(bool ok, const std::string& text) {
    print_text(ok ? "{\"ok\":true,\"value\":" + text + "}"
                  : "{\"ok\":false,\"error\":" + lexin::json::to_text(Json(text)) + "}");
}

class Pending {
public:
    void add() {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void done() {
        std::lock_guard lock(mutex_);
        if (--count_ == 0) idle_.notify_all();
    }
    void wait_idle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const bool setup = argc > 1 && std::string_view(argv[1]) == "--setup";
    if (argc > 2 || (argc == 2 && !setup)) {
        std::fprintf(stderr, "usage: command-runner [--setup]\n");
        return 2;
    }
    lexin::send_logs_to_stderr();
    lexin::account::account_endpoint();
    auto app = std::make_shared<lexin::testing::ScriptedAppHandle>(
        [](std::string_view event, const Json& payload) {
            print_text(lexin::json::to_text(Json{{"event", event}, {"payload", payload}}));
        });
    if (setup) lexin::run_setup(app);
    Pending pending;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Json request = Json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.is_object()) {
            print_reply(false, "command-runner: not a JSON object: " + line);
            continue;
        }
        if (auto it = request.find("dialog"); it != request.end()) {
            auto answer = lexin::testing::dialog_answer_from_json(*it);
            if (answer) app->push_answer(std::move(*answer));
            else print_reply(false, "command-runner: unknown dialog answer");
            continue;
        }
        auto cmd = request.find("cmd");
        if (cmd == request.end() || !cmd->is_string()) {
            print_reply(false, "command-runner: missing \"cmd\"");
            continue;
        }
        lexin::CommandCall call;
        call.name = cmd->get<std::string>();
        call.args = request.value("args", Json::object());
        call.app = app;
        call.reply = [&pending](bool ok, std::string text) {
            print_reply(ok, text);
            pending.done();
        };
        // Keep requests in order: a call waits for the previous one to reply
        // unless it asks to run alongside ("async":true).
        const bool async = request.value("async", false);
        pending.add();
        std::string name = call.name;
        if (!lexin::dispatch_command(std::move(call))) {
            print_reply(false, lexin::command_not_found(name));
            pending.done();
        }
        if (!async) pending.wait_idle();
    }
    pending.wait_idle();
    return 0;
}
