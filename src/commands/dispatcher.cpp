/*
 * Finds the body for a command call and runs it on the worker pool, so the dispatching thread does
 * not wait for it. The result goes back through the call's reply function, and exceptions from the
 * body become error texts.
 */
#include "commands/dispatcher.hpp"

#include <exception>
#include <memory>

#include "commands/command_table.hpp"
#include "runtime/thread_pool.hpp"

namespace lexin {

namespace {

// Runs one body and sends exactly one reply, whatever the body does.
void run_command_task(CommandBody body, CommandCall& call) {
    Reply outcome = std::unexpected(std::string("internal error"));
    try {
        // Moves the arguments out but copies the name, which the handlers below still need.
        CommandArgs args(call.name, std::move(call.args));
        CommandContext context{args, *call.app};
        outcome = body(context);
    } catch (const std::exception& e) {
        outcome = std::unexpected("internal error in command " + call.name + ": " + e.what());
    } catch (...) {
        outcome = std::unexpected("internal error in command " + call.name);
    }
    // Replying outside the try block keeps a throwing reply from causing a second one.
    if (outcome) call.reply(true, json::to_text(*outcome));
    else call.reply(false, std::move(outcome.error()));
}

}  // namespace

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

void start_command_task(CommandBody body, CommandCall call) {
    auto owned = std::make_shared<CommandCall>(std::move(call));
    runtime::worker_pool().post([body, owned] { run_command_task(body, *owned); });
}

// On false no reply has been sent, so the caller has to answer.
bool dispatch_command(CommandCall call) {
    const auto& table = command_table();
    auto it = table.find(call.name);
    if (it == table.end()) return false;
    start_command_task(it->second, std::move(call));
    return true;
}

}  // namespace lexin
