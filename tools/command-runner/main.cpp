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
// runner waits for every reply, then for the queued charges (as the window
// does), before it exits. Nothing else reaches standard
// output: the program's own lines meant for it go to standard error here.
//
// `--setup` runs the program's set-up task (token, user state, local server)
// before the first request is read.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "account/account_endpoint.hpp"
#include "account/orderly_end.hpp"
#include "commands/call_message.hpp"
#include "commands/dispatcher.hpp"
#include "commands/setup_task.hpp"
#include "json/json_text.hpp"
#include "runtime/allocator_bounds.hpp"
#include "scripted_app_handle.hpp"

namespace {

using lexin::json::Json;

std::mutex output_mutex;
FILE* replies = nullptr;  // the original standard output

// Keeps the original standard output for replies and events and points
// descriptor 1 at standard error, so a diagnostic line the program writes to
// its standard output can never land between two replies.
void set_aside_reply_channel() {
    const int reply_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (reply_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0 || !(replies = ::fdopen(reply_fd, "w"))) {
        std::perror("command-runner: cannot set the reply channel apart");
        std::exit(1);
    }
}

void print_text(const std::string& text) {
    std::lock_guard lock(output_mutex);
    std::fwrite(text.data(), 1, text.size(), replies);
    std::fputc('\n', replies);
    std::fflush(replies);
}

// Reply lines keep "ok" first, as people read them.
void print_reply(bool ok, const std::string& text) {
    print_text(ok ? "{\"ok\":true,\"value\":" + text + "}"
                  : "{\"ok\":false,\"error\":" + lexin::json::to_text(Json(text)) + "}");
}

// A request line that is no call: one failure reply in its place and a line
// on standard error; the runner goes on with the next line.
void refuse_line(const std::string& why) {
    std::fprintf(stderr, "[WARN] command-runner refused a request: %s\n", why.c_str());
    print_reply(false, "command-runner: " + why);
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
    lexin::runtime::bound_allocator();
    const bool setup = argc > 1 && std::string_view(argv[1]) == "--setup";
    if (argc > 2 || (argc == 2 && !setup)) {
        std::fprintf(stderr, "usage: command-runner [--setup]\n");
        return 2;
    }
    set_aside_reply_channel();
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
        auto request = lexin::read_call_message(line);
        if (!request) {
            refuse_line(request.error() + ": " + line.substr(0, 200));
            continue;
        }
        if (auto it = request->find("dialog"); it != request->end()) {
            auto answer = lexin::testing::dialog_answer_from_json(*it);
            if (answer) app->push_answer(std::move(*answer));
            else refuse_line("unknown dialog answer");
            continue;
        }
        const std::string* cmd = lexin::string_member(*request, "cmd");
        auto async_member = request->find("async");
        if (cmd == nullptr || (async_member != request->end() && !async_member->is_boolean())) {
            refuse_line("expected {\"cmd\":NAME,\"args\":{...}} with \"async\" true or false");
            continue;
        }
        const bool async = async_member != request->end() && async_member->get<bool>();
        lexin::CommandCall call;
        call.name = *cmd;
        call.args = lexin::take_args(*request);
        call.app = app;
        call.reply = [&pending](bool ok, std::string text) {
            print_reply(ok, text);
            pending.done();
        };
        // Keep requests in order: a call waits for the previous one to reply
        // unless it asks to run alongside ("async":true).
        pending.add();
        std::string name = call.name;
        if (!lexin::dispatch_command(std::move(call))) {
            print_reply(false, lexin::command_not_found(name));
            pending.done();
        }
        if (!async) pending.wait_idle();
    }
    pending.wait_idle();
    lexin::account::end_account_client();
    return 0;
}
