/*
 * Checks the JSON of a script and queues the result under its path, from where take hands out
 * answers in order. Reading refuses unknown members and wrong kinds, so an entry that reaches the
 * queue has at least one use left. The queue's mutex guards both the map and the use counts inside
 * its entries.
 */
#include "script_queue.hpp"

#include <set>
#include <string_view>

namespace fake_services {
namespace {

const std::set<std::string_view> script_members = {"answer", "body",   "close", "content_type", "delay_ms",
                                                   "location", "path", "status", "times",        "truncate"};

// An absent member leaves `into` empty and is no error; a null one is present and fails the kind
// check. Checking the kind first keeps get from throwing on a mismatch.
template <class Value>
std::expected<void, std::string> read_member(const Json& script, const char* name, bool (Json::*is_kind)() const,
                                             std::optional<Value>& into) {
    if (!script.contains(name)) return {};
    const Json& value = script[name];
    if (!(value.*is_kind)()) return std::unexpected(std::string("wrong kind of value for ") + name);
    into = value.get<Value>();
    return {};
}

}  // namespace

std::expected<ScriptEntry, std::string> read_script_entry(const Json& script) {
    if (!script.is_object() || !script.contains("path") || !script["path"].is_string()) {
        return std::unexpected("expected an object with a text path");
    }
    for (const auto& [key, value] : script.items()) {
        if (!script_members.contains(key)) return std::unexpected("unknown member " + key);
    }
    ScriptEntry entry{script["path"], {}, 1};
    ScriptedAnswer& answer = entry.answer;
    std::optional<int> delay_ms, times;
    std::optional<bool> close;
    // All the reads run before the loop starts; the first failure in this order is the one
    // reported.
    for (auto read : {read_member(script, "status", &Json::is_number_integer, answer.status),
                      read_member(script, "body", &Json::is_string, answer.body),
                      read_member(script, "answer", &Json::is_string, answer.answer),
                      read_member(script, "content_type", &Json::is_string, answer.content_type),
                      read_member(script, "location", &Json::is_string, answer.location),
                      read_member(script, "truncate", &Json::is_number_unsigned, answer.truncate),
                      read_member(script, "delay_ms", &Json::is_number_unsigned, delay_ms),
                      read_member(script, "times", &Json::is_number_unsigned, times),
                      read_member(script, "close", &Json::is_boolean, close)}) {
        if (!read) return std::unexpected(read.error());
    }
    if (answer.body && answer.answer) return std::unexpected("give either body or answer, not both");
    answer.delay_ms = delay_ms.value_or(0);
    answer.close = close.value_or(false);
    entry.times = times.value_or(1);
    // take counts down before comparing with 0, so an entry starting at 0 would go to -1 and stay
    // at the front.
    if (entry.times < 1) return std::unexpected("times must be at least 1");
    return entry;
}

void ScriptQueue::add(ScriptEntry entry) {
    std::lock_guard lock(mutex_);
    queues_[entry.path].push_back(std::move(entry));
}

std::optional<ScriptedAnswer> ScriptQueue::take(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto found = queues_.find(path);
    // A used-up path keeps its empty queue in the map, so finding the path is not enough.
    if (found == queues_.end() || found->second.empty()) return std::nullopt;
    ScriptEntry& next = found->second.front();
    // Copied before the pop below, which destroys the entry `next` refers to. With times 2, the
    // first call leaves 1 and the second removes the entry.
    ScriptedAnswer answer = next.answer;
    if (--next.times == 0) found->second.pop_front();
    return answer;
}

void ScriptQueue::clear() {
    std::lock_guard lock(mutex_);
    queues_.clear();
}

}  // namespace fake_services
